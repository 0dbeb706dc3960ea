// Paper chat inside the real desktop host: a starter question answered by the built-in engine, whose
// citation brings the reader to the quoted passage; a passage selected in the reader asked about with
// "问这段"; a conversation deleted; and, with a slow provider stand-in on loopback, an answer still
// running at a reload that arrives by polling.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, describe, it } from "node:test";

import { startSlowProvider } from "../support/slowProvider.mjs";
import { click, clickByText, isolatedEnv, launch, signInAsDemo, startServiceAtOrigin, typeInto } from "./harness.mjs";

const paperName = "Attention_Mechanisms_for_Neural_Machine_Translation.pdf";
const row = `[aria-label="打开「${paperName}」阅读"]`;
const field = '.chat-panel textarea[aria-label="提问"]';
const lastAnswer = `document.querySelector(".chat-message-assistant:last-of-type")`;

async function openPaperChat(driver) {
  await driver.execute(`window.location.hash = "/app/favorites"`);
  await driver.waitFor(`return document.querySelector('${row}') !== null`, 15_000);
  await click(driver, row);
  await driver.waitFor(`return document.querySelector(".rd-page .textLayer span") !== null`, 20_000);
  await openChatTab(driver);
}

async function openChatTab(driver) {
  await driver.waitFor(`return document.querySelector('[role="tab"][data-tab="chat"]') !== null`, 15_000);
  await click(driver, '[role="tab"][data-tab="chat"]');
  await driver.waitFor(`return document.querySelector(${JSON.stringify(field)})?.disabled === false`, 15_000);
}

/** Sets the field's value the way typing does, so that React sees it. */
async function typeQuestion(driver, text) {
  await typeInto(driver, field, text);
  await driver.waitFor(`return document.querySelector(${JSON.stringify(field)}).value === ${JSON.stringify(text)}`);
}

/** The demo service (with `flags`) and a signed-in host showing the demo paper's chat tab. */
async function startChat(flags) {
  const run = { service: await startServiceAtOrigin(["--seed-demo", ...flags]), sandbox: isolatedEnv(), driver: null };
  run.driver = await launch(run.sandbox.env);
  await signInAsDemo(run.driver, run.service);
  await openPaperChat(run.driver);
  return run;
}

async function stopChat(run) {
  await run?.driver?.quit();
  await run?.service?.stop();
  if (run?.sandbox) rmSync(run.sandbox.home, { recursive: true, force: true });
}

describe("desktop paper chat with the built-in engine", () => {
  let run;
  let driver;

  before(async () => {
    run = await startChat([]);
    driver = run.driver;
  });

  after(() => stopChat(run));

  it("answers a starter question, and its citation shows the quote in the reader", async () => {
    await clickByText(driver, ".chat-starter strong", "抓住核心发现");
    await driver.waitFor(`return document.querySelector(${JSON.stringify(field)}).value.startsWith("这篇论文最重要的科学发现")`);
    await clickByText(driver, ".chat-composer button", "发送");
    await driver.waitFor(`return ${lastAnswer}?.querySelector(".chat-tag")?.textContent === "基于本文"`, 30_000);

    const page = await driver.execute(`return Number(/PDF 第 (\\d+) 页/.exec(${lastAnswer}.querySelector(".chat-evidence-page").textContent)[1])`);
    await click(driver, ".chat-message-assistant:last-of-type button.chat-cite");
    const target = `document.querySelector('.rd-page[data-page="${page}"]')`;
    await driver.waitFor(`return ${target}?.classList.contains("rd-page-focused") === true`);
    await driver.waitFor(`return ${target}.querySelector(".rd-citation-box") !== null`, 10_000);
  });

  it("asks about a passage selected in the reader, and deletes a conversation", async () => {
    await clickByText(driver, ".chat-head button", "新建对话");
    await driver.waitFor(`return document.querySelector(".chat-welcome") !== null`);
    // A selection over a word in view, ended the way a mouse ends it.
    const page = await driver.execute(`
      const span = [...document.querySelectorAll('.rd-page .textLayer span')].find((s) => {
        const r = s.getBoundingClientRect();
        return /\\w{4,}/.test(s.textContent) && r.top > 120 && r.bottom < window.innerHeight - 120 && r.width > 20;
      });
      const range = document.createRange();
      range.selectNodeContents(span);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      const box = span.getBoundingClientRect();
      span.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, button: 0, detail: 1, clientX: box.right - 1, clientY: box.top + box.height / 2 }));
      return Number(span.closest(".rd-page").dataset.page);
    `);
    await driver.waitFor(`return document.querySelector('[aria-label="文本选区工具栏"]') !== null`);
    await clickByText(driver, '[aria-label="文本选区工具栏"] button', "问这段");
    await driver.waitFor(`return document.querySelector(".chat-attached")?.textContent.includes("第 ${page} 页") === true`);
    await typeQuestion(driver, "这段说了什么？");
    await clickByText(driver, ".chat-composer button", "发送");
    await driver.waitFor(`return document.querySelector(".chat-message-user .chat-passage-page")?.textContent === "P${page}"`);
    await driver.waitFor(`return ${lastAnswer}?.querySelector(".chat-tag") !== null && document.querySelectorAll(".chat-message").length === 2`, 30_000);

    await clickByText(driver, ".chat-head button", "本文对话记录");
    await driver.waitFor(`return document.querySelectorAll(".chat-drawer-list li").length === 2`);
    await click(driver, ".chat-drawer-list li:last-child button[title='删除对话']");
    await clickByText(driver, ".vm-confirm-dialog button", "删除对话");
    await driver.waitFor(`return document.querySelectorAll(".chat-drawer-list li").length === 1`);
  });
});

describe("desktop paper chat with a provider that takes its time", () => {
  let slow;
  let run;
  let driver;

  before(async () => {
    slow = await startSlowProvider({ holdMs: 6000 });
    run = await startChat(["--ai-base-url", slow.baseUrl, "--ai-model", "slow-reader"]);
    driver = run.driver;
  });

  after(async () => {
    await stopChat(run);
    await slow?.close();
  });

  it("picks up by polling an answer still running at a reload", async () => {
    await typeQuestion(driver, "作者用了哪些数据？");
    await clickByText(driver, ".chat-composer button", "发送");
    await driver.waitFor(`return [...document.querySelectorAll(".chat-composer button")].some((b) => b.textContent === "停止")`);
    const deadline = Date.now() + 10_000;
    while (slow.requests === 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(slow.requests, 1);

    await driver.execute("window.reloading = true; window.location.reload()");
    await driver.waitFor(`return window.reloading === undefined && document.querySelector('[role="tab"][data-tab="chat"]') !== null`, 20_000);
    await openChatTab(driver);
    await driver.waitFor(`return ${lastAnswer}?.querySelector(".chat-pending") !== null`, 15_000);
    await driver.waitFor(`return ${lastAnswer}?.querySelector(".chat-tag")?.textContent === "基于本文"`, 20_000);
    assert.ok((await driver.execute(`return ${lastAnswer}.textContent`)).includes("本文给出的主要依据见原文"));
  });
});
