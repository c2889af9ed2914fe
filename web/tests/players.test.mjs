// The page as players use it, in Chromium: the keyboard, and a browser without WebAssembly.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { env, openPage, split, text, waitFor, zipEntries } from "./browser.mjs";

test("keyboard only: Tab to the chooser, choose, Tab to Download, Enter; focus stays on Download", async () => {
  const session = await openPage();
  const { page } = session;
  try {
    // Before a file there is only the drop zone: no empty console box, table or buttons.
    const shown = await page.evaluate(() =>
      ["#console", "#missions", ".actions", "#drop-zone"].filter((selector) => !document.querySelector(selector).hidden),
    );
    assert.deepEqual(shown, ["#drop-zone"]);
    const focused = () => page.evaluate(() => document.activeElement?.id ?? "");
    let tabs = 0;
    while ((await focused()) !== "scenario") {
      assert.ok(++tabs < 10, "Tab never reaches the file chooser");
      await page.keyboard.press("Tab");
    }
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.keyboard.press("Space")]);
    await split(session, () => chooser.accept([env("TAVRELIN_SAMPLE")]));
    assert.equal(await focused(), "scenario", "focus stays on the chooser after the split");
    await page.keyboard.press("Tab");
    assert.equal(await focused(), "download");
    await page.keyboard.press("Enter");
    const entries = zipEntries(await session.saved("MISSIONS.zip", 10_000));
    assert.equal(entries.length, 6);
    assert.equal(await focused(), "download");

    // A mission's name in the list saves that mission, and keeps the focus too.
    await page.focus("#missions tbody tr:nth-child(3) button");
    await page.keyboard.press("Enter");
    assert.equal(readFileSync(await session.saved("almap03.alm", 10_000)).subarray(0, 3).toString(), "M7R");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "almap03.alm");
    assert.deepEqual(await session.errors(), []);
  } finally {
    await session.close();
  }
});

test("a browser that cannot run WebAssembly gets a sentence, not a silent page", async () => {
  const session = await openPage();
  const { page } = session;
  try {
    await page.evaluateOnNewDocument(() => {
      delete window.WebAssembly;
    });
    await page.reload();
    await waitFor(session, () => document.body.dataset.ready === "unsupported");
    assert.match(await text(session, "#unsupported"), /This browser cannot run the page/);
    assert.equal(await page.evaluate(() => document.querySelector("#scenario").disabled), true);
  } finally {
    await session.close();
  }
});
