// What every desktop end-to-end test needs: an isolated user environment, the real local service at the
// build's service origin, the host launched through WebKitWebDriver, and a few element helpers.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { startService } from "../support/service.mjs";
import { Driver } from "./webdriver.mjs";

export const root = resolve(import.meta.dirname, "../../..");
export const binary = join(root, "build/vellumora");
export const settings = JSON.parse(readFileSync(join(root, "config/build-settings.json"), "utf8"));
export const serviceOrigin = settings.serviceOrigin;
export const entry = "vellumora-app://app/index.html";

const elementKey = "element-6066-11e4-a52e-4f735466cecf";

// A screen is shown (every screen has a heading; the loading line and a redirect in progress have none).
export const appShown = `return document.querySelector('[data-testid="app-frame"] h1') !== null`;
export const signInFormShown = `return document.querySelector('form[aria-label="登录"]') !== null`;

/**
 * Its own home, configuration, data and runtime folders for one run; relaunches reuse them, so the web
 * view's storage (under $XDG_DATA_HOME/<identifier>) survives from one launch to the next.
 */
export function isolatedEnv() {
  const home = mkdtempSync(join(tmpdir(), "vmr-desktop-"));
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

/** The host sends its requests to the build's service origin, so the service must listen there. */
export function startServiceAtOrigin(extraArgs = []) {
  return startService({ port: Number(new URL(serviceOrigin).port || 80), extraArgs });
}

/** Creates an account through the service's own API (registration needs no code by default). */
export async function registerAccount(email, password) {
  const registered = await fetch(`${serviceOrigin}/api/auth/register`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ email, password, full_name: "桌面用户", code: "" }),
  });
  assert.ok(registered.ok, `registration failed: ${registered.status} ${await registered.text()}`);
}

/** Launches the real host in `env` and waits until it shows a screen. */
export async function launch(env) {
  const driver = await Driver.start(env);
  await driver.newSession(binary);
  await driver.waitFor(appShown);
  return driver;
}

export async function find(driver, css) {
  const found = await driver.cmd("POST", "/element", { using: "css selector", value: css });
  return found[elementKey];
}

export async function typeInto(driver, css, text) {
  const id = await find(driver, css);
  await driver.cmd("POST", `/element/${id}/clear`, {});
  await driver.cmd("POST", `/element/${id}/value`, { text });
}

/** The first element matching `css` whose trimmed text is `text`, as a WebDriver element id. */
export async function findByText(driver, css, text) {
  const found = await driver.execute(
    `return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]) ?? null`,
    [css, text],
  );
  assert.ok(found, `no ${css} reading "${text}"`);
  return found[elementKey];
}

export async function clickByText(driver, css, text) {
  await driver.cmd("POST", `/element/${await findByText(driver, css, text)}/click`, {});
}

export async function click(driver, css) {
  await driver.cmd("POST", `/element/${await find(driver, css)}/click`, {});
}

/** Fills the sign-in form on screen with `email` and `password` and submits it. */
export async function submitSignIn(driver, email, password) {
  await typeInto(driver, 'input[name="email"]', email);
  await typeInto(driver, 'input[name="password"]', password);
  await click(driver, 'button[type="submit"]');
}

/** Signs the seeded service's demo account in from the sign-in page and waits for its first group. */
export async function signInAsDemo(driver, service) {
  await driver.execute(`window.location.hash = "/login"`);
  await driver.waitFor(`return document.querySelector('input[name="email"]') !== null`);
  await submitSignIn(driver, service.demo.email, service.demo.password);
  await driver.waitFor(`return /^#\\/app\\/group\\/\\d+$/.test(window.location.hash)`, 15_000);
}

export const demoPaperName = "Attention_Mechanisms_for_Neural_Machine_Translation.pdf";

/** Opens the demo library's favourite paper `name` from the favourites list and waits for its first page. */
export async function openDemoPaper(driver, name = demoPaperName) {
  await driver.execute(`window.location.hash = "/app/favorites"`);
  const row = `[aria-label="打开「${name}」阅读"]`;
  await driver.waitFor(`return document.querySelector('${row}') !== null`, 15_000);
  await click(driver, row);
  await driver.waitFor(`return document.querySelector(".rd-page canvas") !== null`, 20_000);
}
