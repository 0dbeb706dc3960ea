// Signing in inside the real desktop host, against the real local service: the refresh token kept in
// the web view's local storage carries the session across a restart, and signing out removes it.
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
const entry = "vellumora-app://app/index.html";
const elementKey = "element-6066-11e4-a52e-4f735466cecf";

// Each run gets its own home, configuration, data and runtime folders; relaunches reuse them, so the
// web view's storage (under $XDG_DATA_HOME/<identifier>) survives from one launch to the next.
function isolatedEnv() {
  const home = mkdtempSync(join(tmpdir(), "vmr-desktop-session-"));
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

async function launch(env) {
  const driver = await Driver.start(env);
  await driver.newSession(binary);
  await driver.waitFor(`return document.querySelector('[data-testid="app-frame"] h1') !== null`);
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

/** Moves the interface to `path` (fragment routing) and waits for `readyScript`. */
async function open(driver, path, readyScript) {
  await driver.execute(`window.location.hash = arguments[0]`, [path]);
  await driver.waitFor(readyScript);
}

const signInFormShown = `return document.querySelector('form[aria-label="登录"]') !== null`;
const signedInEmail = `return document.querySelector('[data-testid="account-email"]')?.textContent ?? ""`;
const storedRefreshToken = `return localStorage.getItem("vmr.refreshToken")`;
const storedAccessToken = `return sessionStorage.getItem("vmr.accessToken")`;

describe("desktop session", () => {
  const email = `desktop-${Date.now()}@example.com`;
  const password = "desktop-pass-8";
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

  it("signs in, and a relaunch is still signed in through the stored refresh token", async () => {
    await open(driver, "/app", signInFormShown); // guarded: signed out, the guard shows sign-in
    // The start page already is sign-in, so the form alone does not show that the guard redirected.
    await driver.waitFor(`return window.location.hash === "#/login"`);
    assert.equal(await driver.execute(`return localStorage.getItem("desktop.apiBase")`), serviceOrigin);

    await typeInto(driver, 'input[name="email"]', email);
    await typeInto(driver, 'input[name="password"]', password);
    await click(driver, 'button[type="submit"]');
    await driver.waitFor(signedInEmail);
    assert.equal(await driver.execute(signedInEmail), email);
    assert.equal(await driver.execute(`return window.location.hash`), "#/app");
    assert.ok(await driver.execute(storedRefreshToken), "no refresh token stored after sign-in");
    // The desktop keeps no web session hint.
    assert.equal(await driver.execute(`return localStorage.getItem("vmr.sessionHint")`), null);

    const accessTokenBefore = await driver.execute(storedAccessToken);

    await driver.quit();
    driver = await launch(sandbox.env);
    await open(driver, "/app", signedInEmail);
    assert.equal(await driver.execute(signedInEmail), email);
    // The new window's access token was obtained afresh with the stored refresh token.
    const accessTokenAfter = await driver.execute(storedAccessToken);
    assert.ok(accessTokenAfter, "no access token after the relaunch");
    assert.notEqual(accessTokenAfter, accessTokenBefore);
  });

  it("signs out, which forgets the refresh token, so a relaunch is signed out", async () => {
    await open(driver, "/app", signedInEmail);
    await click(driver, '[data-testid="workspace"] .account-card button');
    await driver.waitFor(signInFormShown);
    assert.equal(await driver.execute(storedRefreshToken), null);
    assert.equal(await driver.execute(storedAccessToken), null);

    await driver.quit();
    driver = await launch(sandbox.env);
    await open(driver, "/app", signInFormShown);
    // The start page already is sign-in, so the form alone does not show that the guard redirected.
    await driver.waitFor(`return window.location.hash === "#/login"`);
  });

  it("shows the service's message for a wrong password", async () => {
    await open(driver, "/login", signInFormShown);
    await typeInto(driver, 'input[name="email"]', email);
    await typeInto(driver, 'input[name="password"]', "not-the-password");
    await click(driver, 'button[type="submit"]');
    await driver.waitFor(`return (document.querySelector('[role="alert"]')?.textContent ?? "") !== ""`);
    const shown = await driver.execute(`return document.querySelector('[role="alert"]').textContent`);
    const refusal = await fetch(`${serviceOrigin}/api/auth/login`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ email, password: "not-the-password", client: "desktop" }),
    });
    assert.equal(refusal.status, 401);
    assert.equal(shown, (await refusal.json()).detail);
  });
});
