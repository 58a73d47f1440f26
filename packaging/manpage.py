#!/usr/bin/env python3
"""Writes the manual page of veltrum-terminal from the program's own help.

The page is the program's --help (synopsis and global options), each
command's `COMMAND --help`, and its --version: the help text stays the one
source, and a changed help changes the page at the next build. The program
runs in the page's language (LC_ALL, LANGUAGE), so a help that follows the
locale gives a page in that language; the headings are this script's.

    manpage.py --program build/veltrum-terminal --lang en --out veltrum-terminal.1
    manpage.py --program build/veltrum-terminal --lang zh_CN --out zh_CN/veltrum-terminal.1

The module's default path, which the help prints for the program it runs,
becomes the placeholder @VELTRUM_MODULE@ (--module PATH names the path to
replace); the install puts the installed module's path there.
"""

import argparse
import os
import re
import subprocess
import sys

# Headings and fixed lines per language.
TEXTS = {
    "en": {
        "locale": "C.UTF-8",
        "language": "en",
        "section": "User Commands",
        "summary": "asset-allocation back-tester and stock terminal for A-share investors",
        "name": "NAME", "synopsis": "SYNOPSIS", "description": "DESCRIPTION",
        "options": "OPTIONS", "commands": "COMMANDS", "files": "FILES", "see_also": "SEE ALSO",
        "intro": "Without a command, veltrum-terminal opens its window; with --headless it loads "
                 "the module, reports on it and stops. Each command below prints the same text "
                 "for COMMAND --help.",
        "files_home": "the home folder: market stores in markets/, the module's files",
        "files_module": "the module the terminal loads",
        "files_docs": "the guide, the documents and the examples (examples/backtest.json)",
    },
    "zh_CN": {
        "locale": "zh_CN.UTF-8",
        "language": "zh_CN:zh",
        "section": "用户命令",
        "summary": "面向 A 股投资者的资产配置回测系统与行情终端",
        "name": "名称", "synopsis": "概要", "description": "描述",
        "options": "选项", "commands": "命令", "files": "文件", "see_also": "参见",
        "intro": "不带命令时 veltrum-terminal 打开窗口；带 --headless 时加载模块、报告模块信息后退出。"
                 "下面每个命令的说明与 COMMAND --help 打印的内容相同。",
        "files_home": "主目录：markets/ 下的行情库及模块的文件",
        "files_module": "终端加载的模块",
        "files_docs": "用户指南、文档与示例（examples/backtest.json）",
    },
}


def run(program, args, lang):
    """The program's stdout for args, run in the page's language.

    HOME is "~" so that the default home folder reads as ~/.local/share/...
    rather than the builder's own folder."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE", "XDG_DATA_HOME")}
    env.update(LC_ALL=TEXTS[lang]["locale"], LANGUAGE=TEXTS[lang]["language"], HOME="~",
               QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([program] + args, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        sys.exit(f"manpage: {program} {' '.join(args)} exited {done.returncode}: "
                 f"{done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8")


def escape(text):
    """Troff-safe text: backslashes and hyphens, and no line that starts a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\n".join("\\&" + line if line.startswith((".", "'")) else line
                     for line in text.split("\n"))


# "  --name VALUE   what it does": an option, two or more spaces, its text.
OPTION = re.compile(r"^ {1,4}(-\S.*?)(?: {2,}(\S.*))?$")


def body(lines):
    """Help lines as troff: option lines as tagged paragraphs, the deeper
    indented lines after one as its continuation; other lines, wrapped by
    hand in the help, as filled paragraphs that a blank line ends."""
    out = []
    mode = None  # "option", "prose" or None after a blank line
    for line in lines:
        match = OPTION.match(line)
        if match:
            out.append(".TP")
            out.append("\\fB" + escape(match.group(1)) + "\\fR")
            if match.group(2):
                out.append(escape(match.group(2)))
            mode = "option"
        elif not line.strip():
            mode = None
        elif mode == "option" and line.startswith("      "):
            out.append(escape(line.strip()))
        else:
            if mode != "prose":
                out.append(".PP")
            out.append(escape(line.strip()))
            mode = "prose"
    return out


def split_usage(text):
    """The help's leading usage lines (the first and those indented below it)
    and the rest."""
    lines = text.rstrip("\n").split("\n")
    usage = [lines[0]]
    rest = lines[1:]
    while rest and rest[0].startswith("   ") and not OPTION.match(rest[0]):
        usage.append(rest.pop(0))
    return usage, rest


def strip_usage_word(line):
    return re.sub(r"^\s*(usage|用法)[:：]\s*", "", line)


def page(program, lang, module):
    t = TEXTS[lang]
    version = run(program, ["--version"], lang).strip()
    help_text = run(program, ["--help"], lang)
    commands_at = help_text.find("\ncommands:\n")
    if commands_at < 0:
        commands_at = help_text.find("\n命令：\n")
    if commands_at < 0:
        sys.exit("manpage: --help lists no commands")
    usage, options = split_usage(help_text[:commands_at + 1])
    command_lines = help_text[commands_at:].strip("\n").split("\n")[1:]
    names = [line.split()[0] for line in command_lines if line.startswith("  ") and line.strip()]

    out = [f'.TH VELTRUM\\-TERMINAL 1 "" "{escape(version)}" "{t["section"]}"', ".nh", ".ad l",
           f".SH {t['name']}", f"veltrum\\-terminal \\- {t['summary']}",
           f".SH {t['synopsis']}"]
    for i, line in enumerate(usage):
        if i:
            out.append(".br")
        out.append(escape(strip_usage_word(line).strip()))
    out += [f".SH {t['description']}", escape(t["intro"]), f".SH {t['options']}"]
    out += body(options)
    out.append(f".SH {t['commands']}")
    for name in names:
        command_usage, rest = split_usage(run(program, [name, "--help"], lang))
        out.append(f".SS {escape(name)}")
        # A one-line help is "usage  what it does": the two on their own lines.
        parts = [part for line in command_usage
                 for part in re.split(r" {2,}", strip_usage_word(line).strip())]
        out.append("\n.br\n".join(escape(part) for part in parts))
        out += body(rest)
    out += [f".SH {t['files']}",
            ".TP", "\\fI~/.local/share/veltrum/\\fR", t["files_home"],
            ".TP", "\\fI@VELTRUM_MODULE@\\fR", t["files_module"],
            ".TP", "\\fI@VELTRUM_DOCDIR@/\\fR", t["files_docs"],
            f".SH {t['see_also']}", "\\fBpython3\\fR(1)"]
    text = "\n".join(out) + "\n"
    # The module the help names for the build's program is the installed one
    # in the page.
    return text.replace(escape(module), "@VELTRUM_MODULE@")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--lang", choices=sorted(TEXTS), required=True)
    parser.add_argument("--module", required=True, help="the module path the program's help names")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    text = page(args.program, args.lang, args.module)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    temp = args.out + ".tmp"
    with open(temp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temp, args.out)


if __name__ == "__main__":
    main()
