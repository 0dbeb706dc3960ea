// The installable packages: what the .deb and the per-user build hold, and that lintian finds no error.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";

const root = resolve(import.meta.dirname, "../..");
const settings = JSON.parse(readFileSync(join(root, "config/build-settings.json"), "utf8"));
const binary = join(root, "build/vellumora");
const out = mkdtempSync(join(tmpdir(), "vmr-package-"));
const machine = execFileSync("uname", ["-m"], { encoding: "utf8" }).trim();
const arch = execFileSync("dpkg", ["--print-architecture"], { encoding: "utf8" }).trim();
const deb = join(out, `${settings.packageName}_${settings.version}_${arch}.deb`);
const tarball = join(out, `${settings.packageName}-${settings.version}-linux-${machine}.tar.gz`);

const iconFiles = (prefix) =>
  [16, 24, 32, 48, 64, 128, 256, 512]
    .map((size) => `${prefix}share/icons/hicolor/${size}x${size}/apps/vellumora.png`)
    .concat(`${prefix}share/icons/hicolor/scalable/apps/vellumora.svg`);

/** Regular files (and links) of a listing from `tar -tv` or `dpkg-deb -c`, without "./". */
function filesOf(listing) {
  return listing
    .split("\n")
    .filter((line) => /^[-l]/.test(line))
    .map((line) => line.split(/\s+/)[5].replace(/^\.\//, ""))
    .sort();
}

before(() => {
  execFileSync(join(root, "scripts/package"), [binary, out], { stdio: "inherit" });
});
after(() => rmSync(out, { recursive: true, force: true }));

test("the .deb installs the executable, the desktop entry and the icons, and Debian's own documents", () => {
  const files = filesOf(execFileSync("dpkg-deb", ["-c", deb], { encoding: "utf8" }));
  const expected = [
    "usr/bin/vellumora",
    "usr/share/applications/vellumora.desktop",
    `usr/share/doc/${settings.packageName}/changelog.gz`,
    `usr/share/doc/${settings.packageName}/copyright`,
    ...iconFiles("usr/"),
  ].sort();
  assert.deepEqual(files, expected);
  const fields = execFileSync("dpkg-deb", ["-f", deb, "Package", "Version", "Depends"], { encoding: "utf8" });
  assert.match(fields, new RegExp(`Package: ${settings.packageName}`));
  assert.match(fields, new RegExp(`Version: ${settings.version.replaceAll(".", "\\.")}`));
  assert.match(fields, /Depends: .*libwebkit2gtk-4\.1/);
});

test("the packaged desktop entry registers the vellumora: scheme", () => {
  const extracted = mkdtempSync(join(tmpdir(), "vmr-deb-"));
  execFileSync("dpkg-deb", ["-x", deb, extracted]);
  const entry = readFileSync(join(extracted, "usr/share/applications/vellumora.desktop"), "utf8");
  assert.equal(entry, readFileSync(join(root, "packaging/linux/vellumora.desktop"), "utf8"));
  assert.match(entry, /^MimeType=x-scheme-handler\/vellumora;$/m);
  assert.match(entry, /^Exec=vellumora %u$/m);
  rmSync(extracted, { recursive: true, force: true });
});

test("lintian reports no error for the .deb", { skip: spawnSync("lintian", ["--version"]).status !== 0 }, () => {
  const run = spawnSync("lintian", ["--no-tag-display-limit", deb], { encoding: "utf8" });
  const errors = run.stdout.split("\n").filter((line) => line.startsWith("E:"));
  assert.deepEqual(errors, [], run.stdout + run.stderr);
});

test("the per-user build holds the same files and installs into the layout the updater switches", () => {
  const files = filesOf(execFileSync("tar", ["-tvzf", tarball], { encoding: "utf8" }));
  assert.deepEqual(files, ["bin/vellumora", "share/applications/vellumora.desktop", ...iconFiles("")].sort());

  const home = mkdtempSync(join(tmpdir(), "vmr-user-"));
  const installRoot = join(home, "data/vellumora-desktop");
  execFileSync(join(root, "scripts/install-user-build"), [tarball, settings.version, installRoot, join(home, "bin")], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data") },
  });
  assert.equal(readlinkSync(join(installRoot, "current")), `versions/${settings.version}`);
  assert.ok(existsSync(join(home, "bin/vellumora")));
  assert.ok(existsSync(join(home, "data/applications/vellumora.desktop")));
  assert.ok(existsSync(join(home, "data/icons/hicolor/128x128/apps/vellumora.png")));
  rmSync(home, { recursive: true, force: true });
});
