// Self-update end to end: a client installed from the per-user package finds a newer signed build on the
// local service, refuses a tampered one and stays as it is, then installs the genuine one and restarts
// into it. The two client builds (26.2.11 and 26.2.12) trust a key made for the build folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { clickByText, isolatedEnv, root, startServiceAtOrigin } from "./harness.mjs";
import { Driver } from "./webdriver.mjs";

const e2e = join(root, "build/update-e2e");
const machine = execFileSync("uname", ["-m"], { encoding: "utf8" }).trim();
const ready = ["old", "new"].every((name) => existsSync(join(e2e, name, "vellumora")));
const dialogIn = (status) => `return document.querySelector('[data-testid="update-dialog"][data-status="${status}"]') !== null`;

/** Makes the per-user build of one client binary; returns the tarball. */
function packageBuild(name, version, out) {
  execFileSync(join(root, "scripts/package"), [join(e2e, name, "vellumora"), out], {
    env: { ...process.env, VMR_PACKAGE_VERSION: version, VMR_PACKAGE_KINDS: "tarball" },
  });
  return join(out, `vellumora-desktop-${version}-linux-${machine}.tar.gz`);
}

/** Processes of ours whose executable is `path` (read from /proc, so nothing is killed by name). */
function processesRunning(path) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === path) found.push(Number(pid));
    } catch {
      // gone, or not ours
    }
  }
  return found;
}

async function until(check, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe("self-update", { skip: !ready && "the update test builds are missing (minisign not installed at configure time)" }, () => {
  let service;
  let sandbox;
  let installRoot;
  let good;
  let tampered;
  let signature;
  const drivers = [];

  const publish = (archive) =>
    execFileSync(join(root, "build/vellumora-publish-release"), [
      "--data-dir", service.dataDir, "--version", "26.2.12", "--notes", "更快的列表", "--signature", signature, archive,
    ]);

  before(async () => {
    service = await startServiceAtOrigin();
    sandbox = isolatedEnv();
    const out = join(sandbox.home, "dist");
    mkdirSync(out);
    installRoot = join(sandbox.env.XDG_DATA_HOME, "vellumora-desktop");
    execFileSync(join(root, "scripts/install-user-build"), [packageBuild("old", "26.2.11", out), "26.2.11", installRoot, join(sandbox.home, "bin")], {
      env: sandbox.env,
    });
    good = packageBuild("new", "26.2.12", out);
    execFileSync("minisign", ["-S", "-s", join(e2e, "release.key"), "-m", good, "-x", `${good}.minisig`, "-t", "vellumora 26.2.12"]);
    signature = `${good}.minisig`;
    // The same bytes with one of them changed, offered under the genuine signature.
    tampered = join(out, "tampered", "vellumora-desktop-26.2.12-linux.tar.gz");
    mkdirSync(join(out, "tampered"));
    copyFileSync(good, tampered);
    const bytes = readFileSync(tampered);
    bytes[bytes.length >> 1] ^= 0xff;
    writeFileSync(tampered, bytes);
  });

  after(async () => {
    for (const driver of drivers) await driver.quit().catch(() => undefined);
    for (const pid of processesRunning(join(installRoot, "versions/26.2.12/bin/vellumora"))) process.kill(pid);
    await service?.stop();
  });

  async function launchInstalled() {
    const driver = await Driver.start(sandbox.env);
    drivers.push(driver);
    await driver.newSession(join(installRoot, "current/bin/vellumora"));
    return driver;
  }

  it("refuses a tampered build and leaves the installed client running unchanged", async () => {
    publish(tampered);
    const driver = await launchInstalled();
    await driver.waitFor(dialogIn("available"), 15_000);
    const text = await driver.execute(`return document.querySelector('[data-testid="update-dialog"]').textContent`);
    assert.match(text, /可更新至 26\.2\.12，当前版本为 26\.2\.11。/);
    assert.match(text, /更快的列表/);

    await driver.execute(`window.__updateEvents = [];
      window.addEventListener("vellumora:updater-event", (e) => window.__updateEvents.push(e.detail.event.event));`);
    await clickByText(driver, "button", "下载并安装");
    await driver.waitFor(dialogIn("error"), 30_000);
    // The whole archive arrived with progress before the signature check refused it.
    const events = await driver.execute(`return window.__updateEvents`);
    assert.equal(events[0], "Started");
    assert.ok(events.includes("Progress"));
    assert.equal(events.at(-1), "Finished");
    const error = await driver.execute(`return document.querySelector('[data-testid="update-dialog"] [role="alert"]').textContent`);
    assert.equal(error, "更新包签名验证失败");
    assert.equal(readlinkSync(join(installRoot, "current")), "versions/26.2.11");
    assert.deepEqual(readdirSync(join(installRoot, "versions")), ["26.2.11"]);
    const version = await driver.run(`return await window.__VELLUMORA_HOST__.facility("app", "version", {});`);
    assert.deepEqual(version, { value: "26.2.11" });
  });

  it("installs the genuine build with progress and restarts into it", async () => {
    publish(good);
    const driver = drivers.at(-1);
    await clickByText(driver, "button", "重新检查");
    await driver.waitFor(dialogIn("available"), 15_000);
    const oldExecutable = join(installRoot, "versions/26.2.11/bin/vellumora");
    const [pid] = processesRunning(oldExecutable);
    assert.ok(pid, "the installed client is running");

    await clickByText(driver, "button", "下载并安装");
    // The same process becomes the new build: exec, not a second instance.
    const newExecutable = join(installRoot, "versions/26.2.12/bin/vellumora");
    await until(() => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === newExecutable;
      } catch {
        return false;
      }
    }, "the restart into 26.2.12");
    assert.equal(readlinkSync(join(installRoot, "current")), "versions/26.2.12");
    assert.deepEqual(readdirSync(join(installRoot, "versions")).sort(), ["26.2.11", "26.2.12"]);

    // The restarted client ends with this session; launched again, the interface runs on 26.2.12 and
    // finds nothing newer to offer.
    await driver.quit().catch(() => undefined);
    process.kill(pid);
    await until(() => processesRunning(newExecutable).length === 0, "the restarted client to end", 10_000);
    const next = await launchInstalled();
    await next.waitFor(`return document.querySelector('#root')?.childElementCount > 0`, 15_000);
    const version = await next.run(`return await window.__VELLUMORA_HOST__.facility("app", "version", {});`);
    assert.deepEqual(version, { value: "26.2.12" });
    await new Promise((r) => setTimeout(r, 2500));
    assert.equal(await next.execute(`return document.querySelector('[data-testid="update-dialog"]') === null`), true);
  });
});
