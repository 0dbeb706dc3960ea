// The literature search tool inside the real desktop host: a platform tile opens the platform's search
// page through the host's external opener, which hands the address to xdg-open as its only argument.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { click, isolatedEnv, launch, startServiceAtOrigin, signInAsDemo, typeInto } from "./harness.mjs";

describe("desktop literature search", () => {
  let service;
  let sandbox;
  let driver;
  let calls = 0;

  /** The argument vector of the opener's next run, once it has run. */
  async function nextOpenerArgs() {
    calls += 1;
    const record = join(sandbox.home, `opener-${calls}`);
    for (let waited = 0; !existsSync(record); waited += 50) {
      assert.ok(waited < 15_000, "xdg-open was not run");
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    // The opener writes its arguments one per line after their count.
    const [count, ...args] = readFileSync(record, "utf8").split("\n").slice(0, -1);
    assert.equal(Number(count), args.length);
    return args;
  }

  before(async () => {
    service = await startServiceAtOrigin(["--seed-demo"]);
    assert.ok(service.demo, "the seeded service kept no demo account");
    sandbox = isolatedEnv();
    // An opener that records each run's arguments in its own numbered file.
    const tools = join(sandbox.home, "tools");
    mkdirSync(tools);
    writeFileSync(
      join(tools, "xdg-open"),
      `#!/bin/sh\nn=1\nwhile [ -e '${sandbox.home}/opener-'$n ]; do n=$((n + 1)); done\n` +
        `printf '%s\\n' "$#" "$@" > '${sandbox.home}/opener-tmp'\nmv '${sandbox.home}/opener-tmp' '${sandbox.home}/opener-'$n\n`,
    );
    chmodSync(join(tools, "xdg-open"), 0o755);
    sandbox.env.PATH = `${tools}:${process.env.PATH}`;
    driver = await launch(sandbox.env);
    await signInAsDemo(driver, service);
  });

  after(async () => {
    await driver?.quit();
    await service?.stop();
    if (sandbox) rmSync(sandbox.home, { recursive: true, force: true });
  });

  it("opens a platform's search page with the query, or its home page without one", async () => {
    await driver.execute(
      `[...document.querySelectorAll(".ws-tool")].find((b) => b.textContent.trim() === "文献搜索").click()`,
    );
    await driver.waitFor(`return window.location.hash === "#/app/search"`, 10_000);
    await driver.waitFor(`return document.querySelector('input[aria-label="搜索关键词"]') !== null`);

    await typeInto(driver, 'input[aria-label="搜索关键词"]', "  A&B #1 可解释; $(id) ");
    await click(driver, '[data-platform="arxiv"] .ls-tile-main');
    assert.deepEqual(await nextOpenerArgs(), [
      "https://arxiv.org/search/?query=A%26B%20%231%20%E5%8F%AF%E8%A7%A3%E9%87%8A%3B%20%24(id)&searchtype=all",
    ]);

    await typeInto(driver, 'input[aria-label="搜索关键词"]', "   ");
    await click(driver, '[data-platform="pubmed"] .ls-tile-main');
    assert.deepEqual(await nextOpenerArgs(), ["https://pubmed.ncbi.nlm.nih.gov/"]);
    assert.equal(await driver.execute(`return document.querySelector('[role="alert"]')?.textContent ?? null`), null);
  });
});
