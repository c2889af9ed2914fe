// Makes tavrelin.html: the page's template with its styles, the WebAssembly module, fflate and
// the page's script written into it, so that one file opened from disk is the whole page.
//
//   node assemble.mjs TEMPLATE STYLE WASM_JS FFLATE PAGE_JS OUTPUT
import { readFileSync, writeFileSync } from "node:fs";

const [template, style, wasm, fflate, page, output] = process.argv.slice(2);
const read = (path) => readFileSync(path, "utf8");
// Inside a <script> element, only "</script" could end it early.
const script = (path) => read(path).replaceAll("</script", "<\\/script");
const parts = {
  "/*@STYLE@*/": read(style),
  "/*@TAVRELIN_WASM@*/": script(wasm),
  "/*@FFLATE@*/": script(fflate),
  "/*@PAGE@*/": script(page),
};
let html = read(template);
for (const [placeholder, text] of Object.entries(parts)) {
  if (!html.includes(placeholder)) {
    throw new Error(`${template} has no ${placeholder}`);
  }
  html = html.replace(placeholder, () => text);
}
writeFileSync(output, html);
