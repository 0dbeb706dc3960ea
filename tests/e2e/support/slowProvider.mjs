// A stand-in for an OpenAI-compatible chat provider on loopback, for tests that need an answer to stay
// in progress for a while: every completion request is held for `holdMs`, then answered as an event
// stream whose text cites the first passage and offers one follow-up question.
import { createServer } from "node:http";

/**
 * @param {{ holdMs?: number, answer?: string }} [options]
 * @returns {Promise<{ baseUrl: string, requests: number, close: () => Promise<void> }>}
 */
export async function startSlowProvider({ holdMs = 6000, answer = "本文给出的主要依据见原文 [1]。\n---\n- 这些依据出自哪一节？" } = {}) {
  const state = { requests: 0 };
  const timers = new Set();
  const server = createServer((request, response) => {
    if (request.method !== "POST" || !request.url?.endsWith("/chat/completions")) {
      response.writeHead(404).end();
      return;
    }
    state.requests += 1;
    request.resume();
    response.writeHead(200, { "Content-Type": "text/event-stream" });
    const chunk = (payload) => response.write(`data: ${JSON.stringify(payload)}\n\n`);
    const timer = setTimeout(() => {
      timers.delete(timer);
      chunk({ choices: [{ index: 0, delta: { role: "assistant", content: answer } }] });
      chunk({ choices: [{ index: 0, delta: {}, finish_reason: "stop" }], usage: { prompt_tokens: 10, completion_tokens: 10, total_tokens: 20 } });
      response.end("data: [DONE]\n\n");
    }, holdMs);
    timers.add(timer);
    response.on("close", () => {
      clearTimeout(timer);
      timers.delete(timer);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
  return {
    baseUrl: `http://127.0.0.1:${port}/v1`,
    get requests() {
      return state.requests;
    },
    close: async () => {
      for (const timer of timers) clearTimeout(timer);
      server.closeAllConnections();
      await new Promise((resolve) => server.close(() => resolve(undefined)));
    },
  };
}
