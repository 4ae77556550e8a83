#!/usr/bin/env python3
"""Checks the include structure of src/: the folders form layers, each including only
its own files and those of the layers below it, and no units (a header with its source
file) include each other in a circle.

Usage: include_layers.py SRC_DIR"""
import os
import re
import sys

LAYERS = ["support", "reader", "charset", "personality", "metafile", "picture", "convert", "api", "cli"]
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def units(src):
    """Each unit (folder/name without extension) with the units its files include."""
    graph = {}
    for root, _, files in os.walk(src):
        for f in files:
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, f)
            unit = os.path.relpath(path, src).rsplit(".", 1)[0]
            deps = graph.setdefault(unit, set())
            with open(path, encoding="utf-8") as text:
                for name in INCLUDE.findall(text.read()):
                    target = name.rsplit(".", 1)[0]
                    if target != unit and os.path.exists(os.path.join(src, name)):
                        deps.add(target)
    return graph


def circles(graph):
    """The strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    src = sys.argv[1]
    graph = units(src)
    problems = []
    for unit, deps in sorted(graph.items()):
        folder = unit.split("/")[0]
        if folder not in LAYERS:
            problems.append(f"{unit}: folder '{folder}' is not one of the layers {LAYERS}")
            continue
        for dep in sorted(deps):
            dep_folder = dep.split("/")[0]
            if dep_folder in LAYERS and LAYERS.index(dep_folder) > LAYERS.index(folder):
                problems.append(f"{unit} includes {dep}: {dep_folder} is above {folder}")
    for component in circles(graph):
        problems.append("units that include each other in a circle: " + ", ".join(component))
    for p in problems:
        print(p)
    print(f"{len(graph)} units, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
