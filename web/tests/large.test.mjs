// The page in Chromium on large inputs: 512 MiB saved as the native tool writes it, and 70,000 missions (ZIP64's count).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { byName, choose, consoleText, downloadZip, env, expectedEntries, listed, openPage, runNative, scratch } from "./browser.mjs";

const MiB = 1 << 20;

test("a 512 MiB input splits and saves as the native tool writes it", { timeout: 900_000 }, async () => {
  const work = scratch();
  const input = join(work, "scenario.res");
  execFileSync(env("TAVRELIN_MAKE_SCENARIO"), [input, String(512 * MiB), "1000", "5"]);
  const native = runNative(input);
  const expected = expectedEntries(native.missions);
  native.missions.clear();
  const session = await openPage();
  try {
    // Its memory over a split is memory.test.mjs's, in every engine.
    await choose(session, input, 600_000);
    assert.match(await consoleText(session), /Done!\n$/);
    // The list's first 500 rows; the ZIP holds all 1,000.
    assert.equal((await listed(session)).length, 500);
    const entries = await downloadZip(session, 600_000);
    // Saved at the first click: one MISSIONS.zip, no second copy.
    assert.deepEqual(readdirSync(session.downloads), ["MISSIONS.zip"]);
    assert.deepEqual(byName(entries), byName(expected));
    assert.deepEqual(await session.errors(), []);
  } finally {
    await session.close();
    rmSync(work, { recursive: true, force: true });
  }
});

test("70,000 missions: names to almap70000.alm and a ZIP with ZIP64's count", { timeout: 300_000 }, async () => {
  const work = scratch();
  const input = join(work, "scenario.res");
  writeFileSync(input, Buffer.from("M7Rx".repeat(70_000), "latin1"));
  const native = runNative(input);
  const session = await openPage();
  try {
    await choose(session, input);
    const entries = await downloadZip(session);
    assert.equal(entries.length, 70_000);
    assert.deepEqual(byName(entries), byName(expectedEntries(native.missions)));
    assert.deepEqual(await session.errors(), []);
  } finally {
    await session.close();
    rmSync(work, { recursive: true, force: true });
  }
});
