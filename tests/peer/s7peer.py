#!/usr/bin/env python3
"""A scripted S7 peer that misbehaves on purpose, for the tests of the sensor's failure handling.

It speaks just enough ISO-on-TCP (RFC 1006 with COTP) and S7 to bring a client to the point
where it misbehaves: the connection confirm, the PDU negotiation, timer reads and the clock.
Test code only; the sensor itself talks to controllers through Snap7.

    s7peer.py --address 127.0.0.50 --case silent [--port 102] [--seconds 120]

Once it listens it prints one line, "s7peer: listening on ADDRESS:PORT (case CASE)", and
flushes it. It serves every connection in a thread of its own, and stops on SIGTERM or after
--seconds. Timer n holds the word 0x1000 + n in BCD (n % 1000 hundreds of milliseconds).
"""

import argparse
import signal
import socket
import struct
import sys
import threading
import time

# What each case does; the ones after "good" behave well up to their point of misbehaviour.
CASES = {
    "good": "answers like a controller",
    "silent": "reads the connection request and says nothing",
    "close": "closes the connection after the connection request",
    "reset": "resets the connection after the connection request",
    "garbage": "answers the connection request with bytes that are no ISO frame",
    "garbage-trap": "answers the connection request with a bad header and 4096 more bytes",
    "negotiate-short": "answers the PDU negotiation with a reply too short to carry a PDU size",
    "pdu19": "negotiates a PDU of 19 bytes, too small for one timer",
    "drip": "answers the first request after the negotiation with fragments that never end",
    "trap-read": "answers a timer read with a bad header and 4096 more bytes",
    "trap-disconnect": "answers a timer read and sends 4096 bytes more, left for the disconnect",
    "oversized-4000": "answers a timer read with a data length of 4000 bytes",
    "oversized-65535": "answers a timer read with a data length of 65535 bytes",
    "item-error": "answers a timer read with the item error 'object does not exist'",
    "bad-clock": "answers the clock with digits that are no date",
}

TRAP_BYTES = 4096  # Snap7's purge reads 512 bytes at a time until a read comes back short
DRIP_INTERVAL = 0.9


def bcd(value):
    return ((value // 10) << 4) | (value % 10)


def timer_word(number):
    n = number % 1000
    return 0x1000 | (bcd(n // 10) << 4) | (n % 10)


def tpkt(cotp_and_payload):
    return struct.pack(">BBH", 3, 0, 4 + len(cotp_and_payload)) + cotp_and_payload


def data_frame(payload, last=True):
    """A COTP data frame (DT) carrying `payload`; `last` sets the last-fragment flag."""
    return tpkt(bytes([2, 0xF0, 0x80 if last else 0x00]) + payload)


def ack_header(sequence, parameters, data, error=0):
    """The 12-byte header of an S7 reply to a job (type 3)."""
    return struct.pack(">BBHHHHH", 0x32, 3, 0, sequence, len(parameters), len(data), error)


def negotiate_reply(sequence, pdu):
    parameters = struct.pack(">BBHHH", 0xF0, 0, 1, 1, pdu)
    return ack_header(sequence, parameters, b"") + parameters


def read_reply(sequence, start, count, return_code=0xFF, length=None):
    if return_code != 0xFF:
        data = bytes([return_code, 0, 0, 0])
    else:
        words = b"".join(struct.pack(">H", timer_word(start + i)) for i in range(count))
        data = struct.pack(">BBH", 0xFF, 0x09, len(words) if length is None else length) + words
    parameters = bytes([0x04, 0x01])
    return ack_header(sequence, parameters, data) + parameters + data


def clock_reply(sequence, digits):
    """A reply to the read-clock request: `digits` are the eight BCD bytes from the year on."""
    parameters = bytes([0x00, 0x01, 0x12, 0x08, 0x12, 0x87, 0x01, 0x01, 0, 0, 0, 0])
    data = bytes([0xFF, 0x09]) + struct.pack(">H", 10) + bytes([0, 0x20]) + digits
    return struct.pack(">BBHHHH", 0x32, 7, 0, sequence, len(parameters), len(data)) + parameters + data


def clock_digits(now):
    return bytes([bcd(now.tm_year % 100), bcd(now.tm_mon), bcd(now.tm_mday), bcd(now.tm_hour),
                  bcd(now.tm_min), bcd(now.tm_sec), 0, (now.tm_wday + 2) % 7 or 7])


class Connection:
    def __init__(self, sock, case, stop):
        self.sock = sock
        self.case = case
        self.stop = stop
        self.requests = 0

    def receive(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            if not chunk:
                raise ConnectionError("closed by the client")
            data += chunk
        return data

    def frame(self):
        header = self.receive(4)
        length = struct.unpack(">H", header[2:4])[0]
        return header + self.receive(max(length - 4, 0))

    def hold(self):
        """Keeps the connection open, reading nothing, until the client goes or the peer stops."""
        while not self.stop.wait(0.2):
            try:
                if self.sock.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                    return
            except BlockingIOError:
                pass

    def serve(self):
        request = self.frame()
        if request[5] != 0xE0:
            return
        if self.case == "silent":
            return self.hold()
        if self.case == "close":
            return
        if self.case == "reset":
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return
        if self.case == "garbage":
            self.sock.sendall(b"HTTP/1.0 400 Bad Request\r\n\r\n")
            return self.hold()
        if self.case == "garbage-trap":
            self.sock.sendall(b"\x03\x00\xff\xff" + bytes(TRAP_BYTES))
            return self.hold()
        confirm = bytearray(request)
        confirm[5] = 0xD0  # the request, turned into its confirm
        self.sock.sendall(bytes(confirm))
        while not self.stop.is_set():
            self.answer(self.frame())

    def answer(self, frame):
        payload = frame[7:]
        if len(payload) < 10 or payload[0] != 0x32:
            return
        kind = payload[1]
        sequence = struct.unpack(">H", payload[4:6])[0]
        parameters = payload[10:]
        self.requests += 1
        if kind == 1 and parameters[:1] == b"\xf0":
            if self.case == "negotiate-short":
                reply = ack_header(sequence, b"\xf0\x00", b"") + b"\xf0\x00"
            else:
                reply = negotiate_reply(sequence, 19 if self.case == "pdu19" else 480)
            return self.sock.sendall(data_frame(reply))
        if self.case == "drip":
            return self.drip()
        if kind == 1 and parameters[:1] == b"\x04":
            count, area, address = struct.unpack(">H2xB3s", parameters[6:14])
            start = int.from_bytes(address, "big")
            if self.case == "trap-read":
                self.sock.sendall(b"\x03\x00\xff\xff\x02\xf0\x80" + bytes(TRAP_BYTES))
                return self.hold()
            if self.case == "item-error" or area != 0x1D:
                return self.sock.sendall(data_frame(read_reply(sequence, start, count, return_code=0x0A)))
            length = {"oversized-4000": 4000, "oversized-65535": 65535}.get(self.case)
            reply = data_frame(read_reply(sequence, start, count, length=length))
            if self.case == "trap-disconnect":
                reply += bytes(TRAP_BYTES)
            return self.sock.sendall(reply)
        if kind == 7:
            digits = bytes([0x9A, 0x1F, 0x00, 0x4A, 0x77, 0xAA, 0, 0]) if self.case == "bad-clock" \
                else clock_digits(time.localtime())
            return self.sock.sendall(data_frame(clock_reply(sequence, digits)))

    def drip(self):
        """One byte at a time, in fragments without the last-fragment flag."""
        while not self.stop.wait(DRIP_INTERVAL):
            self.sock.sendall(data_frame(b"\x00", last=False))


def serve_connection(sock, case, stop):
    with sock:
        try:
            Connection(sock, case, stop).serve()
        except (ConnectionError, OSError):
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=102)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--seconds", type=float, default=120)
    options = parser.parse_args()

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((options.address, options.port))
    listener.listen(16)
    listener.settimeout(0.2)
    print(f"s7peer: listening on {options.address}:{options.port} (case {options.case})", flush=True)

    ends = time.monotonic() + options.seconds
    while not stop.is_set() and time.monotonic() < ends:
        try:
            sock, _ = listener.accept()
        except socket.timeout:
            continue
        sock.settimeout(None)
        threading.Thread(target=serve_connection, args=(sock, options.case, stop), daemon=True).start()
    stop.set()
    listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
