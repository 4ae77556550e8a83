// What the package's tests share: the places of the source tree, the native program they
// compare with, and the module under test.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const jsDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const topDir = path.dirname(jsDir);
export const sample = path.join(topDir, "examples", "sample.rtf");
export const testPersonalities = path.join(topDir, "tests", "personalities");

// The native program built from the same tree: MIVRA_PROGRAM, else build/mivra.
export const program = process.env.MIVRA_PROGRAM
  ? path.resolve(process.env.MIVRA_PROGRAM)
  : path.join(topDir, "build", "mivra");
export const noProgram = fs.existsSync(program)
  ? false
  : `the native program is not built (${program}; set MIVRA_PROGRAM to compare with another)`;

// The documents of the tests and the sample.
export function documents() {
  const folder = path.join(topDir, "tests", "documents");
  return [
    ...fs.readdirSync(folder).filter((n) => n.endsWith(".rtf")).sort().map((n) => path.join(folder, n)),
    sample,
  ];
}

// The native program on standard input, in a folder of its own (where it writes pictures).
// Its messages name standard input "the document", as the library names a document given
// in memory without a name.
export function runProgram(args, input, cwd) {
  const folder = cwd ?? fs.mkdtempSync(path.join(fs.realpathSync(process.env.TMPDIR ?? "/tmp"), "mivra-native-"));
  const env = { ...process.env };
  delete env.MIVRA_SEARCH_PATH;
  delete env.DJDIR;
  const run = spawnSync(program, args, { input, cwd: folder, env, maxBuffer: 1 << 30 });
  if (run.error) throw run.error;
  const messages = run.stderr.toString("utf8").split("\n").filter((line) => line !== "")
    .map((line) => line.replace(/^Warning: standard input /, "Warning: the document "));
  if (cwd === undefined) fs.rmSync(folder, { recursive: true, force: true });
  return { status: run.status, stdout: run.stdout, messages };
}

export function which(command) {
  for (const dir of (process.env.PATH ?? "").split(":")) {
    const candidate = path.join(dir, command);
    if (dir !== "" && fs.existsSync(candidate)) return candidate;
  }
  return null;
}

export function readPersonality(name) {
  return fs.readFileSync(path.join(testPersonalities, name), "utf8");
}
