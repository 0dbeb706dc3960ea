// A small W3C WebDriver client for WebKitWebDriver, which launches and drives the real host binary.
import { spawn } from "node:child_process";
import { createServer } from "node:net";

export async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on("error", reject);
  });
}

export class WebDriverError extends Error {}

export class Driver {
  static async start(env) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
    let log = "";
    child.stdout.on("data", (c) => (log += c));
    child.stderr.on("data", (c) => (log += c));
    const driver = new Driver(`http://127.0.0.1:${port}`, child, () => log);
    for (let i = 0; i < 100; i += 1) {
      try {
        await driver.request("GET", "/status");
        return driver;
      } catch {
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    child.kill();
    throw new Error(`WebKitWebDriver did not start:\n${log}`);
  }

  constructor(base, child, log) {
    this.base = base;
    this.child = child;
    this.log = log;
    this.session = null;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: body ? { "content-type": "application/json" } : undefined,
      body: body ? JSON.stringify(body) : undefined,
    });
    const payload = await response.json();
    if (!response.ok) throw new WebDriverError(`${method} ${path}: ${JSON.stringify(payload.value)}`);
    return payload.value;
  }

  async newSession(binary, args = ["--automation"]) {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    this.session = value.sessionId;
    return value;
  }

  cmd(method, path, body) {
    return this.request(method, `/session/${this.session}${path}`, body);
  }

  navigate(url) {
    return this.cmd("POST", "/url", { url });
  }

  url() {
    return this.cmd("GET", "/url");
  }

  execute(script, args = []) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }

  // Runs `body` (the text of an async function) in the page and gives its result.
  run(body, args = []) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ value }), (error) => done({ error: String(error && error.message || error) }));`;
    return this.cmd("POST", "/execute/async", { script, args });
  }

  async waitFor(script, timeoutMs = 10_000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute(script);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  async quit() {
    try {
      if (this.session) await this.request("DELETE", `/session/${this.session}`);
    } finally {
      this.session = null;
      this.child.kill();
    }
  }
}
