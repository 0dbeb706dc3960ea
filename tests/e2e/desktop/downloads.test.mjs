// Saving files from the real desktop host: the reader's "下载" and the annotated export reach the page as
// blobs saved through an `<a download>` link; the host writes them into the downloads folder under free
// names and tells the page where they went.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";

import { click, isolatedEnv, launch, serviceOrigin, signInAsDemo, startServiceAtOrigin } from "./harness.mjs";

const paperName = "Attention_Mechanisms_for_Neural_Machine_Translation.pdf";
const notesName = "Attention_Mechanisms_for_Neural_Machine_Translation-notes.pdf";

// Records the host's download reports in the page.
const listen = `window.__downloads = [];
  window.addEventListener("vellumora-download", (event) => window.__downloads.push(event.detail));`;

// What the interface does to save a blob: a hidden `<a download>` link, clicked, its address revoked at once.
const saveBlob = `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
  const url = URL.createObjectURL(new Blob([bytes], { type: "application/pdf" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = arguments[1];
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);`;

function qpdfCheck(path) {
  execFileSync("qpdf", ["--check", path], { stdio: "pipe" });
}

describe("desktop downloads", () => {
  let service;
  let sandbox;
  let driver;
  let downloads;

  before(async () => {
    service = await startServiceAtOrigin(["--seed-demo"]);
    sandbox = isolatedEnv();
    downloads = join(sandbox.home, "Saved files");  // missing until the first download
    sandbox.env.XDG_DOWNLOAD_DIR = downloads;
    driver = await launch(sandbox.env);
    await signInAsDemo(driver, service);
    await driver.execute(`window.location.hash = "/app/favorites"`);
    const row = `[aria-label="打开「${paperName}」阅读"]`;
    await driver.waitFor(`return document.querySelector('${row}') !== null`, 15_000);
    await click(driver, row);
    await driver.waitFor(`return document.querySelector(".rd-page canvas") !== null`, 20_000);
    await driver.execute(listen);
  });

  after(async () => {
    await driver?.quit();
    await service?.stop();
    if (sandbox) rmSync(sandbox.home, { recursive: true, force: true });
  });

  async function reports(count) {
    await driver.waitFor(`return window.__downloads.length >= ${count}`, 15_000);
    return driver.execute(`return window.__downloads`);
  }

  it("saves the reader's download in the downloads folder, under a new name the second time", async () => {
    await click(driver, 'button.rd-tool[title="下载"]');
    let [first] = await reports(1);
    assert.deepEqual(first, { state: "saved", name: paperName, path: join(downloads, paperName) });
    qpdfCheck(first.path);

    await click(driver, 'button.rd-tool[title="下载"]');
    const second = (await reports(2))[1];
    const numbered = paperName.replace(/\.pdf$/, " (1).pdf");
    assert.deepEqual(second, { state: "saved", name: numbered, path: join(downloads, numbered) });
    assert.deepEqual(readFileSync(second.path), readFileSync(first.path));
  });

  it("saves the annotated export, a PDF that qpdf accepts", async () => {
    const hash = await driver.execute(`return window.location.hash`);
    const paperId = /\/app\/paper\/(\d+)/.exec(hash)?.[1];
    assert.ok(paperId, hash);
    const token = await driver.execute(`return sessionStorage.getItem("vmr.accessToken")`);
    const exported = await fetch(`${serviceOrigin}/api/papers/${paperId}/export.pdf?variant=annotated`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    assert.equal(exported.status, 200);
    const bytes = Buffer.from(await exported.arrayBuffer());

    await driver.execute(saveBlob, [bytes.toString("base64"), notesName]);
    const report = (await reports(3))[2];
    assert.deepEqual(report, { state: "saved", name: notesName, path: join(downloads, notesName) });
    assert.ok(statSync(report.path).size > 0);
    assert.deepEqual(readFileSync(report.path), bytes);
    qpdfCheck(report.path);
  });

  it("keeps a suggested name inside the downloads folder", async () => {
    await driver.execute(saveBlob, [Buffer.from("%PDF-1.4\n").toString("base64"), "../../escape.pdf"]);
    const report = (await reports(4))[3];
    assert.equal(report.state, "saved");
    assert.equal(dirname(report.path), downloads);
    assert.ok(!report.name.startsWith("."), report.name);
    assert.equal(existsSync(join(sandbox.home, "escape.pdf")), false);
    const saved = [paperName, paperName.replace(/\.pdf$/, " (1).pdf"), notesName, report.name];
    assert.deepEqual(readdirSync(downloads).sort(), saved.sort());
  });
});
