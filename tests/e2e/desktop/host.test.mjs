// The real host binary, driven through WebKitWebDriver under Xvfb, against the real local service.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { binary, entry, isolatedEnv, launch, root, serviceOrigin, settings, startServiceAtOrigin } from "./harness.mjs";

describe("desktop host", () => {
  let service;
  let driver;
  let sandbox;

  before(async () => {
    service = await startServiceAtOrigin();
    sandbox = isolatedEnv();
    // A PDF folder chosen in an earlier run: granted again at start-up.
    sandbox.pdfFolder = join(sandbox.home, "Papers");
    mkdirSync(sandbox.pdfFolder);
    writeFileSync(join(sandbox.home, "secret.txt"), "not for the page");
    symlinkSync(join(sandbox.home, "secret.txt"), join(sandbox.pdfFolder, "9_link.pdf"));
    const configDir = join(sandbox.env.XDG_CONFIG_HOME, settings.identifier);
    mkdirSync(configDir, { recursive: true });
    writeFileSync(join(configDir, "pdf-folder.txt"), `  ${sandbox.pdfFolder}\n`);
    driver = await launch(sandbox.env);
  });

  after(async () => {
    await driver?.quit();
    await service?.stop();
    if (sandbox) rmSync(sandbox.home, { recursive: true, force: true });
  });

  it("shows the interface from the embedded assets, marked as the desktop", async () => {
    // The start page sends a signed-out user to sign-in, which shows in the fragment only.
    assert.equal((await driver.url()).split("#")[0], entry);
    assert.match(await driver.execute(`return document.body.innerText`), /Vellumora/);
    assert.equal(await driver.execute(`return document.documentElement.classList.contains("desktop")`), true);
    assert.equal(await driver.execute(`return typeof window.__VELLUMORA_HOST__.invoke`), "function");
    // Stylesheets are served with a media type the engine accepts, so they apply.
    assert.ok(await driver.execute(`return [...document.styleSheets].some((s) => s.cssRules.length > 0)`));
  });

  it("refuses bad command arguments before the command runs", async () => {
    const cases = [
      [{ paperId: 1.5, filename: "a.pdf" }, /invalid args `paperId`/],
      [{ paperId: "42", filename: "a.pdf" }, /invalid args `paperId`/],
      [{ filename: "a.pdf" }, /invalid args `paperId`.*missing/],
      [{ paperId: 7 }, /invalid args `filename`/],
    ];
    for (const [args, expected] of cases) {
      const result = await driver.run(`return window.__VELLUMORA_HOST__.invoke("find_local_pdf", args[0]);`, [args]);
      assert.match(result.error ?? "", expected, JSON.stringify(args));
    }
    const unknown = await driver.run(`return window.__VELLUMORA_HOST__.invoke("rm_rf", {});`);
    assert.match(unknown.error, /command rm_rf not found/);
    const refused = await driver.run(`return window.__VELLUMORA_HOST__.facility("fs", "remove", { path: "/tmp" });`);
    assert.match(refused.error, /fs.remove not allowed/);
  });

  it("stores a paper's PDF in the chosen folder and keeps file access inside it", async () => {
    const result = await driver.run(
      `const host = window.__VELLUMORA_HOST__;
       const folder = await host.invoke("get_pdf_folder", {});
       const path = await host.invoke("prepare_local_pdf_path", { paperId: 7, filename: "a/b:c.pdf" });
       await host.facility("fs", "write_file", { path, data: btoa("%PDF-1.4") });
       const found = await host.invoke("find_local_pdf", { paperId: 7, filename: "renamed.pdf" });
       const back = atob((await host.facility("fs", "read_file", { path: found })).data);
       const refusals = [];
       for (const outside of [folder + "/../secret.txt", folder + "/9_link.pdf", "/etc/hostname", "Papers/x.pdf"]) {
         try { await host.facility("fs", "read_file", { path: outside }); refusals.push("read " + outside); }
         catch (error) { refusals.push(error.message); }
       }
       try { await host.facility("fs", "write_file", { path: folder + "/../planted.pdf", data: "" }); }
       catch (error) { refusals.push(error.message); }
       await host.invoke("delete_local_pdf", { paperId: 7 });
       const after = await host.invoke("find_local_pdf", { paperId: 7, filename: "a/b:c.pdf" });
       return { folder, path, found, back, refusals, after };`,
    );
    assert.equal(result.error, undefined, result.error);
    const { folder, path, found, back, refusals, after } = result.value;
    assert.equal(folder, sandbox.pdfFolder);
    assert.equal(path, join(sandbox.pdfFolder, "7_a_b_c.pdf"));
    assert.equal(found, path);
    assert.equal(back, "%PDF-1.4");
    assert.equal(refusals.length, 5);
    for (const refusal of refusals) assert.match(refusal, /not allowed on the configured scope/);
    assert.equal(existsSync(join(sandbox.home, "planted.pdf")), false);
    assert.equal(after, null);
  });

  it("serves the Word add-in manifest as an asset, byte for byte the one the installer writes", async () => {
    const served = await driver.run(`return await (await fetch("/vellumora-word-addin.xml")).text();`);
    assert.equal(served.error, undefined, served.error);
    assert.equal(served.value, readFileSync(join(root, "build/generated/vellumora-word-addin.xml"), "utf8"));
  });

  it("serves the entry document for a deep address", async () => {
    await driver.navigate("vellumora-app://app/app/paper/12");
    await driver.waitFor(`return document.querySelector('[data-testid="app-frame"] h1') !== null`);
    assert.equal(await driver.execute(`return typeof window.__VELLUMORA_HOST__`), "object");
    await driver.navigate(entry);
    await driver.waitFor(`return document.querySelector('[data-testid="app-frame"] h1') !== null`);
  });

  it("applies the content-security policy: inline scripts do not run", async () => {
    const ran = await driver.execute(`
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true";
      document.head.appendChild(script);
      return window.__inlineRan === true;`);
    assert.equal(ran, false);
  });

  it("streams a chunked answer from the local service through the HTTP facility, chunk by chunk", async () => {
    const result = await driver.run(
      `const host = window.__VELLUMORA_HOST__;
       const { rid } = await host.facility("http", "fetch", {
         method: "GET", url: args[0] + "/api/_test/stream?chunks=3&interval_ms=300", headers: [], body: null });
       const head = await host.facility("http", "fetch_send", { rid });
       const reads = [];
       for (;;) {
         const part = await host.facility("http", "fetch_read_body", { rid });
         if (part.done) break;
         reads.push(atob(part.chunk));
       }
       return { status: head.status, type: head.headers.find(([n]) => n.toLowerCase() === "content-type")?.[1], reads };`,
      [serviceOrigin],
    );
    assert.equal(result.error, undefined, result.error);
    assert.equal(result.value.status, 200);
    assert.match(result.value.type, /text\/event-stream/);
    assert.equal(result.value.reads.join(""), "data: chunk 0\n\ndata: chunk 1\n\ndata: chunk 2\n\n");
    assert.ok(result.value.reads.length >= 3, `chunks arrived together: ${JSON.stringify(result.value.reads)}`);
  });

  it("refuses HTTP requests outside the service origin", async () => {
    const other = new URL(serviceOrigin);
    other.port = String(Number(other.port || 80) + 1);
    for (const url of [other.origin + "/api/health", "https://example.com/", serviceOrigin.replace(/^http:/, "https:") + "/x"]) {
      const result = await driver.run(
        `return window.__VELLUMORA_HOST__.facility("http", "fetch", { method: "GET", url: args[0], headers: [], body: null });`,
        [url],
      );
      assert.match(result.error ?? "", /not allowed on the configured scope/, url);
    }
  });

  it("gives a framed page of another origin no access to the host", async () => {
    await driver.execute(`
      const frame = document.createElement("iframe");
      frame.id = "foreign";
      frame.onload = () => (frame.dataset.loaded = "1");
      frame.src = arguments[0] + "/api/health";
      document.body.appendChild(frame);`, [serviceOrigin]);
    await driver.waitFor(`return document.getElementById("foreign").dataset.loaded === "1"`);
    await driver.cmd("POST", "/frame", { id: 0 });
    try {
      const result = await driver.run(
        `if (window.__VELLUMORA_HOST__) return "bridge visible";
         const handler = window.webkit.messageHandlers.vellumora;
         return await handler.postMessage({ kind: "command", command: "get_pdf_folder", args: {}, token: "guess" });`,
      );
      assert.match(result.error ?? String(result.value), /not allowed/);
    } finally {
      await driver.cmd("POST", "/frame/parent", {});
      await driver.execute(`document.getElementById("foreign").remove()`);
    }
  });

  it("keeps a single instance: a second launch ends at once and the first window stays alone", async () => {
    const second = spawn(binary, [], { env: sandbox.env, stdio: "ignore" });
    const code = await new Promise((resolveCode, reject) => {
      const timer = setTimeout(() => reject(new Error("second launch did not end")), 15_000);
      second.on("exit", (exitCode) => {
        clearTimeout(timer);
        resolveCode(exitCode);
      });
    });
    assert.equal(code, 0);
    assert.equal((await driver.cmd("GET", "/window/handles")).length, 1);
    assert.equal(await driver.execute(`return 1 + 1`), 2);
  });

  it("does not let the window shrink below its minimum size", async () => {
    await driver.cmd("POST", "/window/rect", { width: 500, height: 400 });
    const rect = await driver.cmd("GET", "/window/rect");
    assert.ok(rect.width >= 980 && rect.height >= 640, JSON.stringify(rect));
  });
});
