// Starts the real local service with a fresh data directory and stops it again.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const root = resolve(import.meta.dirname, "../../..");

// The demo account's sign-in from the private file the service keeps in its data directory, or null.
function readDemoAccount(dataDir) {
  let text;
  try {
    text = readFileSync(join(dataDir, "demo-account.txt"), "utf8");
  } catch {
    return null;
  }
  const email = /^email=(.+)$/m.exec(text)?.[1];
  const password = /^password=(.+)$/m.exec(text)?.[1];
  return email && password ? { email, password } : null;
}

export async function startService({ port = 0, extraArgs = [] } = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), "vmr-service-"));
  const child = spawn(
    join(root, "build/vellumora-service"),
    ["--port", String(port), "--data-dir", dataDir, "--web-root", join(root, "build/interface"), "--test-endpoints", ...extraArgs],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  let output = "";
  const origin = await new Promise((resolveOrigin, reject) => {
    const timer = setTimeout(() => reject(new Error(`local service did not start:\n${output}`)), 10_000);
    const onData = (chunk) => {
      output += chunk;
      const match = /vellumora-service listening on (http:\/\/\S+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolveOrigin(match[1]);
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("exit", (code) => reject(new Error(`local service exited with ${code}:\n${output}`)));
  });
  return {
    origin,
    dataDir,
    /** The demo account, when started with --seed-demo. */
    demo: readDemoAccount(dataDir),
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once("exit", r));
        child.kill("SIGTERM");
        await exited;
      }
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
