// The library inside the real desktop host, against the real local service seeded with the demo
// library: a group created and nested and deleted in the tree, a PDF dropped on the list and uploaded,
// favourited and opened, and the open tab and pane widths kept across a reload of the page.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, describe, it } from "node:test";

import { makePdf } from "../support/pdf.mjs";
import {
  click,
  clickByText,
  find,
  isolatedEnv,
  launch,
  startServiceAtOrigin,
  signInAsDemo,
  typeInto,
} from "./harness.mjs";

const enter = "\uE007";
const arrowRight = "\uE014";

const listTitle = `return document.querySelector(".pl-title")?.textContent ?? ""`;
const hash = `return window.location.hash`;

/** Waits until `script` returns exactly `expected`. */
async function waitForValue(driver, script, expected) {
  await driver.waitFor(`return (function () { ${script} })() === ${JSON.stringify(expected)}`, 15_000);
}

/** Sends `keys` to the element without clearing it first (separators are not editable). */
async function pressKeys(driver, css, keys) {
  await driver.cmd("POST", `/element/${await find(driver, css)}/value`, { text: keys });
}

async function groupMenu(driver, name, item) {
  await driver.execute(
    `const row = [...document.querySelectorAll(".gt-row")].find((r) => r.querySelector(".gt-name")?.textContent === arguments[0]);
     row.querySelector('[aria-label="更多操作"]').click();`,
    [name],
  );
  await clickByText(driver, '[role="menuitem"]', item);
}

describe("desktop library", () => {
  let service;
  let sandbox;
  let driver;

  before(async () => {
    service = await startServiceAtOrigin(["--seed-demo"]);
    assert.ok(service.demo, "the seeded service kept no demo account");
    sandbox = isolatedEnv();
    driver = await launch(sandbox.env);
    await signInAsDemo(driver, service);
  });

  after(async () => {
    await driver?.quit();
    await service?.stop();
    if (sandbox) rmSync(sandbox.home, { recursive: true, force: true });
  });

  it("creates, nests and deletes groups in the tree", async () => {
    await waitForValue(driver, listTitle, "机器学习");
    await clickByText(driver, "button", "新建分组");
    await typeInto(driver, 'input[placeholder="分组名称"]', `桌面文件夹${enter}`);
    await waitForValue(driver, listTitle, "桌面文件夹");

    await groupMenu(driver, "桌面文件夹", "新建子分组");
    await typeInto(driver, 'input[placeholder="子分组名称"]', `桌面子文件夹${enter}`);
    await waitForValue(driver, listTitle, "桌面子文件夹");
    const childHash = await driver.execute(hash);

    await groupMenu(driver, "桌面子文件夹", "删除");
    await clickByText(driver, '[role="dialog"] button', "确认删除");
    await driver.waitFor(`return document.querySelector('[role="dialog"]') === null`);
    await driver.waitFor(`return window.location.hash !== ${JSON.stringify(childHash)}`);
    const names = await driver.execute(`return [...document.querySelectorAll(".gt-name")].map((n) => n.textContent)`);
    assert.ok(names.includes("桌面文件夹"));
    assert.ok(!names.includes("桌面子文件夹"));
  });

  it("uploads a dropped PDF into the shown group and marks it as a favourite", async () => {
    await driver.execute(
      `[...document.querySelectorAll(".gt-row .gt-select")].find((b) => b.querySelector(".gt-name")?.textContent === "桌面文件夹").click()`,
    );
    await waitForValue(driver, listTitle, "桌面文件夹");
    const pdf = makePdf({ title: "Desktop Drop" }).toString("base64");
    await driver.execute(
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const transfer = new DataTransfer();
       transfer.items.add(new File([bytes], "desktop-drop.pdf", { type: "application/pdf" }));
       const target = document.querySelector(".ws-sidebar");
       for (const type of ["dragenter", "dragover", "drop"]) {
         target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
       }`,
      [pdf],
    );
    // A drop outside the list is the workspace's quick import (one on the list opens the upload
    // workbench): the file opens at once as a tab, then the uploaded paper takes its place.
    await driver.waitFor(`return /^#\\/app\\/paper\\/\\d+$/.test(window.location.hash)`, 15_000);
    await click(driver, '.ws-tab-close');
    const row = '[aria-label="打开「desktop-drop.pdf」阅读"]';
    await driver.waitFor(`return document.querySelector('${row}') !== null`, 15_000);

    await click(driver, '[aria-label="收藏「desktop-drop.pdf」"]');
    await driver.waitFor(`return document.querySelector('[aria-label="取消收藏「desktop-drop.pdf」"]') !== null`);
  });

  it("keeps the open paper and the pane widths across a reload", async () => {
    const separator = '[role="separator"][aria-label="调整资料库与内容区的宽度"]';
    await pressKeys(driver, separator, arrowRight);
    await waitForValue(driver, `return document.querySelector('${separator}').getAttribute("aria-valuetext")`, "左栏 22%，右栏 78%");

    await click(driver, '[aria-label="打开「desktop-drop.pdf」阅读"]');
    await driver.waitFor(`return /^#\\/app\\/paper\\/\\d+$/.test(window.location.hash)`);
    const paperHash = await driver.execute(hash);

    await driver.execute(`window.location.reload()`);
    await driver.waitFor(`return document.querySelectorAll('[role="tab"]').length === 1`, 15_000);
    assert.equal(await driver.execute(hash), paperHash);
    // The tab reads "正在恢复文献…" until the paper's record has come back.
    await driver.waitFor(`return /Desktop Drop|desktop-drop/.test(document.querySelector('[role="tab"]')?.textContent ?? "")`, 15_000);

    await click(driver, ".ws-tab-close");
    await waitForValue(driver, `return document.querySelector('${separator}')?.getAttribute("aria-valuetext") ?? ""`, "左栏 22%，右栏 78%");
  });
});
