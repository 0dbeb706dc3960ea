// Reading inside the real desktop host: pdf.js and its worker load from the embedded assets, a demo
// paper's pages and text render, and with the service stopped the paper opens again from the local PDF
// cache.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, describe, it } from "node:test";

import { click, isolatedEnv, launch, signInAsDemo, startServiceAtOrigin } from "./harness.mjs";

const paperName = "Attention_Mechanisms_for_Neural_Machine_Translation.pdf";
const pageRendered = `return document.querySelector(".rd-page canvas") !== null`;
const firstTextLayer = `return document.querySelector(".rd-page .textLayer")?.textContent ?? ""`;

describe("desktop reader", () => {
  let service;
  let sandbox;
  let driver;

  before(async () => {
    service = await startServiceAtOrigin(["--seed-demo"]);
    sandbox = isolatedEnv();
    driver = await launch(sandbox.env);
  });

  after(async () => {
    await driver?.quit();
    await service?.stop();
    if (sandbox) rmSync(sandbox.home, { recursive: true, force: true });
  });

  it("renders a paper's pages and text with the embedded pdf.js", async () => {
    await signInAsDemo(driver, service);

    await driver.execute(`window.location.hash = "/app/favorites"`);
    const row = `[aria-label="打开「${paperName}」阅读"]`;
    await driver.waitFor(`return document.querySelector('${row}') !== null`, 15_000);
    await click(driver, row);
    await driver.waitFor(pageRendered, 20_000);
    await driver.waitFor(`return (function () { ${firstTextLayer} })().includes("Attention")`, 20_000);
  });

  it("opens the paper again from the local cache with the service stopped", async () => {
    await service.stop();
    service = null;
    await click(driver, ".ws-tab-close");
    const row = `[aria-label="打开「${paperName}」阅读"]`;
    await driver.waitFor(`return document.querySelector('${row}') !== null`);
    await driver.waitFor(`return document.querySelector(".rd-page canvas") === null`);
    await click(driver, row);
    await driver.waitFor(pageRendered, 20_000);
    await driver.waitFor(`return (function () { ${firstTextLayer} })().includes("Attention")`, 20_000);
    assert.equal(await driver.execute(`return document.querySelector(".rd-overlay-failed") === null`), true);
  });
});
