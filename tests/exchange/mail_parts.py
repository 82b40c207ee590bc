#!/usr/bin/python3
"""Decodes a stored message as an independent mail reader does: every part that is not a multipart
is written to <folder>/<n>.part (its transfer encoding undone, its bytes as they are), and
<folder>/parts.txt gets one line per part, tab-separated:
<n> <content type> <charset> <transfer encoding> <file name>
"""
import email
import email.policy
import os
import sys


def main(path, folder):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.compat32)
    lines = []
    n = 0
    for part in message.walk():
        if part.is_multipart():
            continue
        n += 1
        with open(os.path.join(folder, "%d.part" % n), "wb") as out:
            out.write(part.get_payload(decode=True) or b"")
        lines.append("\t".join([str(n), part.get_content_type(), part.get_content_charset() or "",
                                (part.get("Content-Transfer-Encoding") or "").strip().lower(),
                                part.get_filename() or ""]))
    with open(os.path.join(folder, "parts.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
