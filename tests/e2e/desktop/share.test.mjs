// Share deep links in the real desktop host: a second launch carrying a link (what xdg-open does once
// the desktop entry is installed) takes the running client's window to the read-only shared view of
// the annotated copy, its notes drawn; a launch with a link shows the same view once started; junk
// on the single-instance socket leaves the client running.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { rmSync } from "node:fs";
import { connect } from "node:net";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { binary, isolatedEnv, launch, serviceOrigin, settings, startServiceAtOrigin } from "./harness.mjs";
import { Driver } from "./webdriver.mjs";

const note = "共享批注 Shared note";
const viewerShown = `return document.querySelector('[data-testid="shared-viewer"]') !== null`;
const noteShown = `return [...document.querySelectorAll('.shared-note')].some((n) => n.getAttribute('aria-label') === ${JSON.stringify(`批注：${note}`)})`;

async function api(path, { token, body, method = body ? "POST" : "GET" } = {}) {
  const response = await fetch(`${serviceOrigin}${path}`, {
    method,
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await response.text();
  assert.ok(response.ok, `${method} ${path}: ${response.status} ${text}`);
  return JSON.parse(text);
}

/** A fresh deep link to the annotated share: what the landing page hands to the client. */
async function deepLink(share) {
  const { launch_code: code } = await api(`/api/public/shares/${share.public_id}/launch`, {
    body: { secret: share.share_secret },
  });
  return `vellumora://share/${share.public_id}?code=${code}`;
}

describe("desktop share links", () => {
  let service;
  let sandbox;
  let driver;
  let share;

  before(async () => {
    service = await startServiceAtOrigin(["--seed-demo"]);
    const { access_token: token } = await api("/api/auth/login", {
      body: { email: service.demo.email, password: service.demo.password, client: "desktop" },
    });
    const [paper] = await api("/api/library/favorites", { token });
    await api(`/api/papers/${paper.id}/annotations`, {
      token,
      body: { page: 1, kind: "note", color: "#FFD400", rects: [{ x: 0.2, y: 0.2, w: 0.1, h: 0.03 }], text: "", comment: note },
    });
    share = await api(`/api/papers/${paper.id}/shares`, { token, body: { variant: "annotated", expires_in_days: 7 } });
    sandbox = isolatedEnv();
  });

  after(async () => {
    await driver?.quit();
    await service?.stop();
    if (sandbox) rmSync(sandbox.home, { recursive: true, force: true });
  });

  it("a second launch with a share link opens the shared view in the running client", async () => {
    driver = await launch(sandbox.env);
    const link = await deepLink(share);
    const second = spawnSync(binary, [link, "--ignored-argument"], { env: sandbox.env, timeout: 10_000 });
    assert.equal(second.status, 0, String(second.stderr));
    await driver.waitFor(`return window.location.hash.startsWith("#/share/${share.public_id}?launch_code=")`);
    await driver.waitFor(viewerShown);
    await driver.waitFor(`return document.body.textContent.includes("带笔记·只读")`, 15_000);
    await driver.waitFor(noteShown, 20_000);
  });

  it("junk and oversize messages on the single-instance socket leave the client running", async () => {
    const socket = join(sandbox.env.XDG_RUNTIME_DIR, settings.identifier, "instance.sock");
    for (const junk of ["not json\n", "x".repeat(200_000), `{"args": 5}\n`, `{"args": ["a", "${"vellumora:".repeat(1000)}"]}\n`]) {
      await new Promise((resolve) => {
        const peer = connect(socket, () => peer.end(junk));
        peer.on("close", resolve);
        peer.on("error", resolve);
      });
    }
    await driver.waitFor(viewerShown);
    assert.ok((await driver.execute(`return window.location.hash`)).startsWith(`#/share/${share.public_id}`));
    await driver.quit();
    driver = null;
  });

  it("a launch with a share link shows the shared view once started", async () => {
    const link = await deepLink(share);
    // A user environment of its own: the client that just quit may still hold its instance lock.
    rmSync(sandbox.home, { recursive: true, force: true });
    sandbox = isolatedEnv();
    driver = await Driver.start(sandbox.env);
    await driver.newSession(binary, ["--automation", link]);
    await driver.waitFor(viewerShown, 30_000);
    await driver.waitFor(noteShown, 20_000);
  });
});
