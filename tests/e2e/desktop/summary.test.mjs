// AI summaries in the real desktop host, against the local service seeded with the demo library and its
// built-in engine: a summary shows its status lines and then its text, a run can be stopped, the
// summary is regenerated and found in the history, and its Word file is saved through the host's
// downloads and read back by python-docx.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { clickByText, isolatedEnv, launch, openDemoPaper, signInAsDemo, startServiceAtOrigin } from "./harness.mjs";

const result = `document.querySelector('[aria-label="学习栏"] .ai-result')`;
const resultText = `${result}?.querySelector(".summary-content")?.innerText.trim() ?? ""`;
const chip = `${result}?.querySelector(".ai-status-chip")?.textContent ?? ""`;

// Records every status line and status chip the result block shows, and the host's download reports.
const watch = `window.__seen = new Set();
  window.__downloads = [];
  window.addEventListener("vellumora-download", (event) => window.__downloads.push(event.detail));
  new MutationObserver(() => {
    const block = ${result};
    for (const line of block?.querySelectorAll(".ai-result-meta, .ai-result-progress span, .ai-status-chip") ?? [])
      window.__seen.add(line.textContent.trim());
  }).observe(document.body, { subtree: true, childList: true, characterData: true });`;

// Starts a run and stops it before the service answers: the click renders the stop button at once.
const startAndStop = `const start = [...document.querySelectorAll('[aria-label="学习栏"] button')].find((b) => b.textContent.trim() === "开始总结");
  start.click();
  const stop = [...document.querySelectorAll('[aria-label="学习栏"] button')].find((b) => b.textContent.trim() === "终止");
  stop?.click();
  return stop !== undefined;`;

function docxParagraphs(path) {
  const script = 'import sys, docx\nd = docx.Document(sys.argv[1])\nprint("\\n".join(p.style.name + "|" + p.text for p in d.paragraphs))';
  return execFileSync("/usr/bin/python3", ["-c", script, path], { encoding: "utf8" });
}

describe("desktop summaries", () => {
  let service;
  let sandbox;
  let driver;

  before(async () => {
    service = await startServiceAtOrigin(["--seed-demo"]);
    sandbox = isolatedEnv();
    sandbox.env.XDG_DOWNLOAD_DIR = join(sandbox.home, "Downloads");
    driver = await launch(sandbox.env);
    await signInAsDemo(driver, service);
    await openDemoPaper(driver);
    await driver.waitFor(`return [...document.querySelectorAll('[aria-label="学习栏"] button')].some((b) => b.textContent.trim() === "开始总结" && !b.disabled)`, 20_000);
    await driver.execute(watch);
  });

  after(async () => {
    await driver?.quit();
    await service?.stop();
    if (sandbox) rmSync(sandbox.home, { recursive: true, force: true });
  });

  it("stops a run and keeps the panel as it was left", async () => {
    assert.equal(await driver.execute(startAndStop), true);
    await driver.waitFor(`return (${chip}) === "已终止"`, 10_000);
    const meta = await driver.execute(`return ${result}.querySelector(".ai-result-meta").textContent`);
    assert.equal(meta, "已终止，当前生成内容已保留");
  });

  it("generates an academic summary, showing its status before its text", async () => {
    await driver.execute(`window.__seen.clear()`);
    await clickByText(driver, '[aria-label="学习栏"] button', "开始总结");
    await driver.waitFor(`return (${chip}) === "已完成"`, 30_000);
    const seen = await driver.execute(`return [...window.__seen]`);
    assert.ok(seen.includes("生成中…"), seen.join(" / "));
    assert.ok(seen.includes("已完成"), seen.join(" / "));
    const text = await driver.execute(`return ${resultText}`);
    assert.match(text, /第 \d+ 页/);
  });

  it("regenerates, lists both runs in the history and saves the Word file through the host", async () => {
    await clickByText(driver, '[aria-label="学习栏"] .ai-result button', "重新生成");
    await driver.waitFor(`return (${chip}) === "生成中…" || (${chip}) === "已完成"`, 10_000);
    await driver.waitFor(`return (${chip}) === "已完成"`, 30_000);
    const shown = await driver.execute(`return ${resultText}`);

    await driver.execute(`window.location.hash = "/app/history"`);
    await driver.waitFor(`return document.body.innerText.includes("2 条总结")`, 15_000);
    // A table row is no WebDriver click target: the row's own click handler is what a click reaches.
    await driver.execute(`document.querySelector(".ai-history-table tbody tr").click()`);
    await driver.waitFor(`return document.querySelector('[aria-label="总结预览"] .summary-content') !== null`, 15_000);

    await clickByText(driver, '[aria-label="总结预览"] button', "下载 Word");
    await driver.waitFor(`return window.__downloads.length >= 1`, 15_000);
    const [report] = await driver.execute(`return window.__downloads`);
    assert.equal(report.state, "saved");
    assert.match(report.name, /\.docx$/);
    const paragraphs = docxParagraphs(report.path);
    assert.match(paragraphs, /^Heading \d\|/m);
    // Every quoted finding the panel showed is in the document.
    const quotes = shown.split("\n").filter((line) => line.includes("”（第 "));
    assert.ok(quotes.length > 0, shown);
    for (const quote of quotes) assert.ok(paragraphs.includes(quote.replace(/^•\s*/, "").trim()), quote);
  });
});
