// The shell inside the real desktop host, against the real local service: where "/" leads with and
// without a session, and the window's top-left corner left free for its buttons.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, describe, it } from "node:test";

import {
  isolatedEnv,
  launch,
  registerAccount,
  signInFormShown,
  startServiceAtOrigin,
  submitSignIn,
} from "./harness.mjs";

const workspaceShown = `return document.querySelector('[data-testid="workspace"]') !== null`;
const currentHash = `return window.location.hash`;
const inWorkspace = /^#\/app(\/|$)/;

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

  it("opens on sign-in without a session, leaving the window buttons' corner free", async () => {
    await driver.waitFor(signInFormShown);
    assert.equal(await driver.execute(currentHash), "#/login");
    assert.deepEqual(await driver.execute(controlsInWindowButtonCorner), []);
  });

  it("goes from / to the workspace once signed in, also after a relaunch", async () => {
    await submitSignIn(driver, email, password);
    await driver.waitFor(workspaceShown);
    assert.deepEqual(await driver.execute(controlsInWindowButtonCorner), []);

    // "/" leads to "#/app"; the workspace may at once move on to its default view below "/app".
    await driver.execute(`window.location.hash = "/"`);
    await driver.waitFor(`return ${inWorkspace}.test(window.location.hash)`);
    await driver.waitFor(workspaceShown);

    await driver.quit();
    driver = await launch(sandbox.env);
    await driver.waitFor(workspaceShown);
    assert.match(await driver.execute(currentHash), inWorkspace);
  });
});
