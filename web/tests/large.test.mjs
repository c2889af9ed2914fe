// The page on a 512 MiB resource file: split, saved as MISSIONS.zip, and equal to the native tool's.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { choose, consoleText, downloadZip, env, listed, openPage, runNative, scratch } from "./browser.mjs";

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

test("a 512 MiB input splits and downloads", { timeout: 900_000 }, async () => {
  const work = scratch();
  const input = join(work, "scenario.res");
  execFileSync(env("TAVRELIN_MAKE_SCENARIO"), [input, String(512 << 20), "1000", "5"]);
  const native = runNative(input);
  const expected = new Map([...native.missions].map(([name, bytes]) => [`MISSIONS/${name}`, sha256(bytes)]));
  native.missions.clear();
  const browser = await openPage();
  try {
    await choose(browser.page, input, 600_000);
    assert.match(await consoleText(browser.page), /Done!\n$/);
    assert.equal((await listed(browser.page)).length, 1000);
    const zip = await downloadZip(browser, 600_000);
    assert.deepEqual(new Map(Object.entries(zip).map(([name, bytes]) => [name, sha256(bytes)])), expected);
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
    rmSync(work, { recursive: true, force: true });
  }
});
