// The package as npm packs it installs into an empty folder, where import("mivra") and
// npx mivra convert the sample as the native program does.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { jsDir, noProgram, runProgram, sample, which } from "./helpers.js";

test("npm pack gives a package that installs and converts the sample", {
  skip: noProgram || (!which("npm") && "no npm (Debian: npm) to pack and install with"),
}, () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "mivra-pack-"));
  try {
    const packed = JSON.parse(execFileSync("npm", ["pack", "--json", "--pack-destination", folder], { cwd: jsDir }));
    const files = packed[0].files.map((f) => f.path).sort();
    for (const file of ["bin/mivra.js", "demo/index.html", "dist/mivra-cli.cjs", "dist/mivra.js", "index.d.ts",
      "package.json", "share/mivra/outputs/html"]) {
      assert.ok(files.includes(file), `the package lacks ${file}`);
    }
    const project = path.join(folder, "project");
    fs.mkdirSync(project);
    execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", "--silent",
      path.join(folder, packed[0].filename)], { cwd: project });
    const script = `import("mivra").then((m) => process.stdout.write(m.convert(require("fs").readFileSync(${JSON.stringify(sample)}), { to: "md" })))`;
    const imported = spawnSync(process.execPath, ["-e", script], { cwd: project });
    assert.equal(imported.status, 0, imported.stderr.toString());
    const native = runProgram(["--nopict", "--md"], fs.readFileSync(sample));
    assert.ok(imported.stdout.equals(native.stdout), "import(\"mivra\") converts otherwise");
    const command = spawnSync("npx", ["--no-install", "mivra", "--nopict", "--md", sample], { cwd: project });
    assert.equal(command.status, 0, command.stderr.toString());
    assert.ok(command.stdout.equals(native.stdout), "npx mivra converts otherwise");
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
