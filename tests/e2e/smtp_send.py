#!/usr/bin/env python3
"""Test helper: sends one raw message file to a local SMTP listener with the standard smtplib."""
import argparse
import smtplib
import sys


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--mechanism", choices=["none", "PLAIN", "LOGIN"], default="none")
    parser.add_argument("--user", default="")
    parser.add_argument("--sender", default="sender@example.com")
    parser.add_argument("--to", action="append", default=[])
    parser.add_argument("--count", type=int, default=1)
    parser.add_argument("message", help="file holding the raw message bytes (CR LF line ends)")
    args = parser.parse_args()

    with open(args.message, "rb") as file:
        data = file.read()
    with smtplib.SMTP("127.0.0.1", args.port, timeout=120) as smtp:
        smtp.ehlo("client.example")
        if args.mechanism != "none":
            smtp.user, smtp.password = args.user, "any password"
            authobject = smtp.auth_plain if args.mechanism == "PLAIN" else smtp.auth_login
            # LOGIN goes through both prompts; PLAIN sends its initial response.
            smtp.auth(args.mechanism, authobject, initial_response_ok=args.mechanism == "PLAIN")
        for _ in range(args.count):
            refused = smtp.sendmail(args.sender, args.to or ["rcpt@example.com"], data)
            if refused:
                print(f"refused: {refused}", file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
