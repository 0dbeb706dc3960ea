// The shell inside the real desktop host, against the real local service: where "/" leads with and
// without a session, and the window's top-left corner left free for its buttons.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, describe, it } from "node:test";

import { startService } from "../support/service.mjs";
import { Driver } from "./webdriver.mjs";

const root = resolve(import.meta.dirname, "../../..");
const binary = join(root, "build/vellumora");
const settings = JSON.parse(readFileSync(join(root, "config/build-settings.json"), "utf8"));
const serviceOrigin = settings.serviceOrigin;
const elementKey = "element-6066-11e4-a52e-4f735466cecf";

// Each run gets its own home, configuration, data and runtime folders; relaunches reuse them, so the
// web view's storage survives from one launch to the next.
function isolatedEnv() {
  const home = mkdtempSync(join(tmpdir(), "vmr-desktop-shell-"));
  for (const dir of ["config", "data", "cache", "runtime"]) mkdirSync(join(home, dir), { mode: 0o700 });
  return {
    home,
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
      XDG_RUNTIME_DIR: join(home, "runtime"),
      NO_AT_BRIDGE: "1",
    },
  };
}

// A screen is shown (every screen has a heading; the loading line and a redirect in progress have none).
const appShown = `return document.querySelector('[data-testid="app-frame"] h1') !== null`;
const signInFormShown = `return document.querySelector('form[aria-label="登录"]') !== null`;
const workspaceShown = `return document.querySelector('[data-testid="workspace"]') !== null`;
const currentHash = `return window.location.hash`;

async function launch(env) {
  const driver = await Driver.start(env);
  await driver.newSession(binary);
  await driver.waitFor(appShown);
  return driver;
}

async function find(driver, css) {
  const found = await driver.cmd("POST", "/element", { using: "css selector", value: css });
  return found[elementKey];
}

async function typeInto(driver, css, text) {
  const id = await find(driver, css);
  await driver.cmd("POST", `/element/${id}/clear`, {});
  await driver.cmd("POST", `/element/${id}/value`, { text });
}

async function click(driver, css) {
  await driver.cmd("POST", `/element/${await find(driver, css)}/click`, {});
}

/** Controls found under points of the top-left 80 × 28 pixels, where the window's buttons float. */
const controlsInWindowButtonCorner = `
  const found = [];
  for (const [x, y] of [[2, 2], [20, 8], [40, 14], [60, 20], [79, 27], [10, 27], [79, 2]]) {
    for (const element of document.elementsFromPoint(x, y)) {
      const control = element.closest("a, button, input, select, textarea, [role='button'], [role='link']");
      if (control !== null) found.push(control.outerHTML.slice(0, 80));
    }
  }
  return found;`;

describe("desktop shell", () => {
  const email = `desktop-shell-${Date.now()}@example.com`;
  const password = "desktop-shell-8";
  let service;
  let sandbox;
  let driver;

  before(async () => {
    // The build's service origin is where the host sends requests, so the service must listen there.
    const port = Number(new URL(serviceOrigin).port || 80);
    service = await startService({ port });
    const registered = await fetch(`${serviceOrigin}/api/auth/register`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ email, password, full_name: "桌面用户", code: "" }),
    });
    assert.ok(registered.ok, `registration failed: ${registered.status} ${await registered.text()}`);
    sandbox = isolatedEnv();
    driver = await launch(sandbox.env);
  });

  after(async () => {
    await driver?.quit();
    await service?.stop();
    if (sandbox) rmSync(sandbox.home, { recursive: true, force: true });
  });

  it("opens on sign-in without a session, leaving the window buttons' corner free", async () => {
    await driver.waitFor(signInFormShown);
    assert.equal(await driver.execute(currentHash), "#/login");
    assert.deepEqual(await driver.execute(controlsInWindowButtonCorner), []);
  });

  it("goes from / to the workspace once signed in, also after a relaunch", async () => {
    await typeInto(driver, 'input[name="email"]', email);
    await typeInto(driver, 'input[name="password"]', password);
    await click(driver, 'button[type="submit"]');
    await driver.waitFor(workspaceShown);
    assert.deepEqual(await driver.execute(controlsInWindowButtonCorner), []);

    await driver.execute(`window.location.hash = "/"`);
    await driver.waitFor(`return window.location.hash === "#/app"`);
    await driver.waitFor(workspaceShown);

    await driver.quit();
    driver = await launch(sandbox.env);
    await driver.waitFor(workspaceShown);
    assert.equal(await driver.execute(currentHash), "#/app");
  });
});
