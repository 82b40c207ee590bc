"""SMTP server for the mail tests: every accepted message is stored as <n>.eml (the data as
received) with <n>.env (MAIL FROM and one RCPT TO per line) in --dir. Prints its port.
With --cert/--key: --starttls requires STARTTLS before anything else, --implicit speaks TLS from the
first byte (SMTPS). A slow or lost server: --rcpt-delay waits that many seconds before answering a
recipient; --data-delay stores a message and answers its end that many seconds later; --data-drop
stores it and closes the connection without an answer; --answer-when FILE stores it and answers its end
once FILE exists (within --data-delay seconds)."""
import argparse
import asyncio
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Store:
    def __init__(self, folder, reject, rcpt_delay=0, data_delay=0, data_drop=False, answer_when=None):
        self.folder = folder
        self.reject = reject
        self.rcpt_delay = rcpt_delay
        self.data_delay = data_delay
        self.data_drop = data_drop
        self.answer_when = answer_when
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.rcpt_delay:
            await asyncio.sleep(self.rcpt_delay)
        if self.reject and self.reject in address:
            return "550 5.1.1 Recipient rejected"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env.tmp", "w") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        os.replace(base + ".env.tmp", base + ".env")
        os.replace(base + ".eml.tmp", base + ".eml")
        if self.data_drop:
            server.transport.abort()
            return "250 Message accepted"
        if self.answer_when:
            deadline = time.monotonic() + self.data_delay
            while not os.path.exists(self.answer_when) and time.monotonic() < deadline:
                await asyncio.sleep(0.02)
        elif self.data_delay:
            await asyncio.sleep(self.data_delay)
        return "250 Message accepted"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--reject")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--starttls", action="store_true")
    p.add_argument("--implicit", action="store_true")
    p.add_argument("--rcpt-delay", type=float, default=0)
    p.add_argument("--data-delay", type=float, default=0)
    p.add_argument("--data-drop", action="store_true")
    p.add_argument("--answer-when")
    a = p.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == a.user \
            and auth_data.password.decode() == a.password
        if ok:
            return AuthResult(success=True)
        return AuthResult(success=False, handled=False, message="535 5.7.8 Authentication credentials invalid")

    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    kwargs = {}
    if a.user:
        kwargs = dict(authenticator=authenticator, auth_require_tls=a.starttls, auth_required=True)
    context = None
    if a.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(a.cert, a.key)
    if a.starttls:
        kwargs.update(tls_context=context, require_starttls=True)
    if a.implicit:
        kwargs.update(ssl_context=context)
    controller = Controller(Store(a.dir, a.reject, a.rcpt_delay, a.data_delay, a.data_drop, a.answer_when), hostname="127.0.0.1", port=port,
                            decode_data=False, **kwargs)
    controller.start()
    print(port, flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
    finally:
        controller.stop()


if __name__ == "__main__":
    sys.exit(main())
