// Signing in inside the real desktop host, against the real local service: the refresh token kept in
// the web view's local storage carries the session across a restart, and signing out removes it.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, describe, it } from "node:test";

import {
  click,
  isolatedEnv,
  launch,
  registerAccount,
  serviceOrigin,
  signInFormShown,
  startServiceAtOrigin,
  submitSignIn,
} from "./harness.mjs";

/** Moves the interface to `path` (fragment routing) and waits for `readyScript`. */
async function open(driver, path, readyScript) {
  await driver.execute(`window.location.hash = arguments[0]`, [path]);
  await driver.waitFor(readyScript);
}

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
    service = await startServiceAtOrigin();
    await registerAccount(email, password);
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

    await submitSignIn(driver, email, password);
    await driver.waitFor(signedInEmail);
    assert.equal(await driver.execute(signedInEmail), email);
    assert.match(await driver.execute(`return window.location.hash`), /^#\/app(\/|$)/);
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
    await click(driver, '[data-testid="workspace"] .ws-sign-out');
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
    await submitSignIn(driver, email, "not-the-password");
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
