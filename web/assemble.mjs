// Makes tavrelin.html: the page's template with its styles, its icon, the WebAssembly module,
// the split worker, the ZIP writer and the page's script written into it, so that one file
// opened from disk is the whole page.
//
//   node assemble.mjs TEMPLATE STYLE ICON_SVG WASM_JS SPLIT_WORKER_JS ZIP_JS PAGE_JS OUTPUT
import { readFileSync, writeFileSync } from "node:fs";

const [template, style, icon, wasm, worker, zip, page, output] = process.argv.slice(2);
const read = (path) => readFileSync(path, "utf8");
// Inside a <script> element, only "</script" could end it early.
const script = (path) => read(path).replaceAll("</script", "<\\/script");
const parts = {
  "/*@STYLE@*/": read(style),
  "/*@TAVRELIN_WASM@*/": script(wasm),
  "/*@SPLIT_WORKER@*/": script(worker),
  "/*@ICON@*/": `data:image/svg+xml;base64,${Buffer.from(read(icon)).toString("base64")}`,
  "/*@ZIP@*/": script(zip),
  "/*@PAGE@*/": script(page),
};
let html = read(template);
for (const [placeholder, text] of Object.entries(parts)) {
  if (!html.includes(placeholder)) {
    throw new Error(`${template} has no ${placeholder}`);
  }
  html = html.replaceAll(placeholder, () => text);
}
writeFileSync(output, html);
