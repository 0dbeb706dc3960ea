// The real host binary, driven through WebKitWebDriver under Xvfb, against the real local service.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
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
    // An opener that behaves like xdg-open without a recognised desktop: it runs until the browser
    // it started ends (here: until the test releases it), then records what it was given.
    const tools = join(sandbox.home, "tools");
    mkdirSync(tools);
    sandbox.openerReleased = join(sandbox.home, "opener-released");
    sandbox.openerRecord = join(sandbox.home, "opener-record");
    writeFileSync(
      join(tools, "xdg-open"),
      `#!/bin/sh\nwhile [ ! -e '${sandbox.openerReleased}' ]; do sleep 0.05; done\nprintf '%s' "$1" > '${sandbox.openerRecord}'\n`,
    );
    chmodSync(join(tools, "xdg-open"), 0o755);
    sandbox.env.PATH = `${tools}:${process.env.PATH}`;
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

  it("serves the entry document for a deep address, a malformed escape and an escaped NUL", async () => {
    for (const address of ["app/paper/12", "bad%zz", "assets/x%", "%00", "assets/index.js%00"]) {
      await driver.navigate(`vellumora-app://app/${address}`);
      await driver.waitFor(`return document.querySelector('[data-testid="app-frame"] h1') !== null`);
      assert.equal(await driver.execute(`return typeof window.__VELLUMORA_HOST__`), "object", address);
    }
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

  it("releases the transfers and files of a page that reloads", async () => {
    const fill = `const host = window.__VELLUMORA_HOST__;
       const counts = { requests: 0, files: 0 };
       const request = { method: "GET", url: args[0] + "/api/health", headers: [], body: null };
       try { for (;;) { await host.facility("http", "fetch", request); counts.requests++; } }
       catch (error) { counts.requestError = error.message; }
       try { for (;;) { await host.facility("fs", "open", { path: args[1] }); counts.files++; } }
       catch (error) { counts.fileError = error.message; }
       return counts;`;
    const path = join(sandbox.pdfFolder, "3_reload.pdf");
    writeFileSync(path, "%PDF-1.4");
    for (let round = 0; round < 2; round++) {
      const result = await driver.run(fill, [serviceOrigin, path]);
      assert.equal(result.error, undefined, result.error);
      assert.deepEqual(result.value, {
        requests: 64, files: 64, requestError: "too many requests in flight", fileError: "too many open files",
      }, `round ${round}`);
      await driver.execute(`window.__beforeReload = true; window.location.reload()`);
      await driver.waitFor(`return !window.__beforeReload && document.querySelector('[data-testid="app-frame"] h1') !== null`);
    }
  });

  it("opens an external link without waiting for the opener, and answers when it ends", async () => {
    await driver.execute(`window.__opened = "waiting";
      window.__VELLUMORA_HOST__.invoke("open_external_url", { url: "https://example.com/a b" })
        .then(() => (window.__opened = "bad link opened"), (error) => (window.__opened = error.message));`);
    await driver.waitFor(`return window.__opened !== "waiting"`);
    assert.equal(await driver.execute(`return window.__opened`), "链接格式无效");
    await driver.execute(`window.__opened = "waiting";
      window.__VELLUMORA_HOST__.invoke("open_external_url", { url: "https://example.com/paper" })
        .then((value) => (window.__opened = value), (error) => (window.__opened = error.message));`);
    // The window keeps answering while the opener runs.
    await driver.waitFor(`return document.querySelector('[data-testid="app-frame"] h1') !== null`);
    assert.equal(await driver.execute(`return window.__opened`), "waiting");
    writeFileSync(sandbox.openerReleased, "");
    await driver.waitFor(`return window.__opened !== "waiting"`);
    assert.equal(await driver.execute(`return window.__opened`), null);
    assert.equal(readFileSync(sandbox.openerRecord, "utf8"), "https://example.com/paper");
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

  it("takes a second launch whose arguments and folder are not UTF-8 without failing", async () => {
    // The shell makes the bytes: Node's strings would be encoded as UTF-8.
    const script = `d="$HOME/$(printf 'dir\\377')"; mkdir -p "$d" && cd "$d" && exec "$0" "$(printf 'caf\\351.pdf')"`;
    const second = spawn("/bin/sh", ["-c", script, binary], { env: sandbox.env, stdio: "ignore" });
    const ended = await new Promise((resolveEnd, reject) => {
      const timer = setTimeout(() => reject(new Error("second launch did not end")), 15_000);
      second.on("exit", (code, signal) => {
        clearTimeout(timer);
        resolveEnd({ code, signal });
      });
    });
    assert.deepEqual(ended, { code: 0, signal: null });
    assert.equal((await driver.cmd("GET", "/window/handles")).length, 1);
    assert.equal(await driver.execute(`return 1 + 1`), 2);
  });

  it("does not let the window shrink below its minimum size", async () => {
    await driver.cmd("POST", "/window/rect", { width: 500, height: 400 });
    const rect = await driver.cmd("GET", "/window/rect");
    assert.ok(rect.width >= 980 && rect.height >= 640, JSON.stringify(rect));
  });
});
