"""A proxy in front of a POP3 server. With --retr it drops both connections after --bytes bytes of the
reply to "RETR <--retr>"; with --refuse it answers that command (say "RETR 1") with --reply itself, as a
server that refuses it, and the server never sees it. Prints its port."""
import argparse
import socket
import sys
import threading


def pipe_client(client, server, state):
    buf = b""
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            buf += data
            forward = b""
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                command = line.strip().upper()
                if state["retr"] and command == b"RETR " + state["retr"]:
                    state["cutting"] = True
                if state["refuse"] and command == state["refuse"]:
                    # The client waits for this reply before its next command.
                    client.sendall(state["reply"] + b"\r\n")
                    continue
                forward += line + b"\n"
            if forward:
                server.sendall(forward)
    except OSError:
        pass


def serve(client, target, args):
    server = socket.create_connection(target)
    state = {"retr": args.retr.encode() if args.retr else b"", "cutting": False,
             "refuse": args.refuse.upper().encode() if args.refuse else b"", "reply": args.reply.encode()}
    threading.Thread(target=pipe_client, args=(client, server, state), daemon=True).start()
    sent = 0
    try:
        while True:
            data = server.recv(65536)
            if not data:
                break
            if state["cutting"]:
                data = data[: max(0, args.bytes - sent)]
                client.sendall(data)
                sent += len(data)
                if sent >= args.bytes:
                    break
            else:
                client.sendall(data)
    except OSError:
        pass
    for s in (client, server):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--target", type=int, required=True)
    p.add_argument("--retr")
    p.add_argument("--bytes", type=int, default=100)
    p.add_argument("--refuse")
    p.add_argument("--reply", default="-ERR refused")
    a = p.parse_args()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(5)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, ("127.0.0.1", a.target), a), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
