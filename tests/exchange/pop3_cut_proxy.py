"""A proxy in front of a POP3 server that drops both connections after --bytes bytes of the
reply to "RETR <--retr>". Prints its port."""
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
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                if line.strip().upper() == b"RETR " + state["retr"]:
                    state["cutting"] = True
            server.sendall(data)
    except OSError:
        pass


def serve(client, target, retr, limit):
    server = socket.create_connection(target)
    state = {"retr": retr, "cutting": False}
    threading.Thread(target=pipe_client, args=(client, server, state), daemon=True).start()
    sent = 0
    try:
        while True:
            data = server.recv(65536)
            if not data:
                break
            if state["cutting"]:
                data = data[: max(0, limit - sent)]
                client.sendall(data)
                sent += len(data)
                if sent >= limit:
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
    p.add_argument("--retr", required=True)
    p.add_argument("--bytes", type=int, default=100)
    a = p.parse_args()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(5)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, ("127.0.0.1", a.target), a.retr.encode(), a.bytes),
                         daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
