#!/usr/bin/env node
// Converts every .rtf document of a folder with the package and with the native program
// (reading standard input, --nopict), in every built-in personality, and compares the
// outputs byte for byte.
//   node compare_corpus.mjs [--module SPEC] PROGRAM FOLDER...
// SPEC is what import() loads ("mivra" from an installed package; by default the build in
// js/dist). Prints one line per difference and the totals; exits 1 when any differs.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const args = process.argv.slice(2);
let spec = new URL("../dist/mivra.js", import.meta.url).href;
if (args[0] === "--module") {
  spec = args[1];
  args.splice(0, 2);
}
if (args.length < 2) {
  console.error("usage: compare_corpus.mjs [--module SPEC] PROGRAM FOLDER...");
  process.exit(2);
}
const [program, ...folders] = args;
if (spec.startsWith(".") || spec.startsWith("/")) spec = pathToFileURL(path.resolve(spec)).href;
const mivra = await import(spec);

const documents = folders.flatMap((folder) =>
  fs.readdirSync(folder).filter((n) => n.endsWith(".rtf")).sort().map((n) => path.join(folder, n)));

let compared = 0;
let differing = 0;
let wasmTime = 0;
let nativeTime = 0;
for (const file of documents) {
  const bytes = fs.readFileSync(file);
  for (const to of mivra.personalities) {
    let start = process.hrtime.bigint();
    const native = spawnSync(program, ["--nopict", `--${to}`], { input: bytes, maxBuffer: 1 << 30 });
    nativeTime += Number(process.hrtime.bigint() - start) / 1e9;
    start = process.hrtime.bigint();
    let output;
    try {
      output = mivra.convertBytes(bytes, { to });
    } catch (error) {
      output = error;
    }
    wasmTime += Number(process.hrtime.bigint() - start) / 1e9;
    ++compared;
    const same = output instanceof Uint8Array && native.status === 0 && Buffer.compare(Buffer.from(output), native.stdout) === 0;
    if (!same) {
      ++differing;
      const what = output instanceof Uint8Array ? firstDifference(output, native.stdout)
        : `the package threw: ${output.message}`;
      console.log(`DIFFERS ${to} ${file}: ${what} (program status ${native.status})`);
    }
  }
}
console.log(`${documents.length} documents, ${compared} conversions, ${differing} differ ` +
  `(package ${wasmTime.toFixed(1)} s, program ${nativeTime.toFixed(1)} s, process starts included)`);
process.exit(differing === 0 ? 0 : 1);

function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  const show = (x) => JSON.stringify(Buffer.from(x.subarray(Math.max(0, i - 40), i + 40)).toString("latin1"));
  return `byte ${i} of ${a.length}/${b.length}: package ${show(a)} program ${show(b)}`;
}
