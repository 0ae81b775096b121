#!/usr/bin/env python3
"""A scripted S7 peer that misbehaves on purpose, for the tests of the sensor's failure handling.

It speaks just enough ISO-on-TCP (RFC 1006 with COTP) and S7 to bring a client to the point
where it misbehaves: the connection confirm, the PDU negotiation, timer reads, the clock and
the controller's identity (the system state lists 0x0011 and 0x001C). Test code only; the sensor
itself talks to controllers through Snap7.

    s7peer.py --address 127.0.0.50 --case silent [--port 102] [--seconds 120]

The identity it reports is an S7-1200's unless options name another (--order-code, --firmware,
--module-type, --serial, --as-name, --module-name, --copyright). The cases "slot-dr" and
"slot-reset" accept only the rack and slot of --rack and --slot (default 0 and 2), or with --tsap
only that called TSAP, as a controller accepts only the address of its CPU.

Once it listens it prints one line, "s7peer: listening on ADDRESS:PORT (case CASE)", and
flushes it. It serves every connection in a thread of its own, and stops on SIGTERM or after
--seconds. Timer n holds the word 0x1000 + n in BCD (n % 1000 hundreds of milliseconds); byte
b of every data block holds b % 256. A read of data block items may hold several items.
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
    "protected": "refuses every read and write as an S7-1200/1500 without PUT/GET access does: the "
                 "reply's header carries error class 0x81, code 0x04",
    "access-denied": "answers a timer read with the item error 0x03 'access to the object not allowed'",
    "optimized": "answers each item of a data block from DB100 up with the item error 0x03, as an S7-1500 "
                 "answers for a DB with optimized block access, and serves the other data blocks",
    "short-item": "answers each item of a data block with one byte fewer than asked",
    "password": "refuses every read as a CPU whose protection level forbids reading: the reply's header "
                "carries error class 0xD2, code 0x41",
    "slot-dr": "answers a connection request for another rack/slot or TSAP with a disconnect request",
    "slot-reset": "resets the connection after a connection request for another rack/slot or TSAP",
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


def block_read_reply(sequence, items, refuse, short=0):
    """The reply to a read of data block items (each its 12 parameter bytes): each item's bytes
    (byte b holds b % 256) less `short` of them, or the item code refuse(area, db) gives when it is
    not None."""
    data = b""
    for k, item in enumerate(items):
        length, db, area, address = struct.unpack(">HHB3s", item[4:12])
        length -= short
        start = int.from_bytes(address, "big") >> 3
        code = refuse(area, db)
        if code is not None:
            piece = bytes([code, 0, 0, 0])
        else:
            piece = struct.pack(">BBH", 0xFF, 0x04, 8 * length) + bytes((start + i) & 0xFF for i in range(length))
        if len(piece) % 2 and k < len(items) - 1:
            piece += b"\x00"
        data += piece
    parameters = bytes([0x04, len(items)])
    return ack_header(sequence, parameters, data) + parameters + data


def clock_reply(sequence, digits):
    """A reply to the read-clock request: `digits` are the eight BCD bytes from the year on."""
    parameters = bytes([0x00, 0x01, 0x12, 0x08, 0x12, 0x87, 0x01, 0x01, 0, 0, 0, 0])
    data = bytes([0xFF, 0x09]) + struct.pack(">H", 10) + bytes([0, 0x20]) + digits
    return struct.pack(">BBHHHH", 0x32, 7, 0, sequence, len(parameters), len(data)) + parameters + data


def text_field(text, size, fill=b"\x00"):
    """`text` in Latin-1, cut or filled to `size` bytes, as the system state lists carry names."""
    return text.encode("latin-1")[:size].ljust(size, fill)


def identity_list(szl_id, identity):
    """The records of system state list 0x0011 (module identification) or 0x001C (component
    identification), with the list's record length and count in front; None for another list."""
    if szl_id == 0x0011:
        major, minor, patch = identity.firmware
        code = text_field(identity.order_code, 20, b" ")
        records = [struct.pack(">H", 0x0001) + code + bytes([0x00, 0xC0, 0x00, 0x04, 0x00, 0x01]),
                   struct.pack(">H", 0x0006) + code + bytes([0x00, 0xC0, 0x00, 0x04, 0x00, 0x01]),
                   struct.pack(">H", 0x0007) + b" " * 20 + bytes([0x00, 0xC0, ord("V"), major, minor, patch])]
        size = 28
    elif szl_id == 0x001C:
        texts = {1: (identity.as_name, 24), 2: (identity.module_name, 24), 3: ("", 32),
                 4: (identity.copyright, 26), 5: (identity.serial, 24), 7: (identity.module_type, 32),
                 8: ("", 32)}
        records = [struct.pack(">H", index) + text_field(text, width).ljust(32, b"\x00")
                   for index, (text, width) in texts.items()]
        size = 34
    else:
        return None
    return struct.pack(">HH", size, len(records)) + b"".join(records)


def szl_reply(sequence, function_sequence, szl_id, index, records):
    """A reply to a request for a system state list: the list, or with None "not available"."""
    parameters = bytes([0x00, 0x01, 0x12, 0x08, 0x12, 0x84, 0x01, function_sequence, 0, 0, 0, 0])
    if records is None:
        data = bytes([0x0A, 0x00, 0x00, 0x00])
    else:
        body = struct.pack(">HH", szl_id, index) + records
        data = bytes([0xFF, 0x09]) + struct.pack(">H", len(body)) + body
    return struct.pack(">BBHHHH", 0x32, 7, 0, sequence, len(parameters), len(data)) + parameters + data


def cotp_parameters(request):
    """The parameters of a COTP connection request as {code: value}."""
    end = 5 + request[4]
    found = {}
    at = 11
    while at + 2 <= end:
        code, size = request[at], request[at + 1]
        found[code] = request[at + 2:at + 2 + size]
        at += 2 + size
    return found


def disconnect_request(request):
    """A COTP disconnect request (DR) answering the connection request `request`, with the reason
    "address unknown"."""
    client_reference = request[8:10]
    return tpkt(bytes([6, 0x80]) + client_reference + b"\x00\x01" + bytes([0x03]))


def clock_digits(now):
    return bytes([bcd(now.tm_year % 100), bcd(now.tm_mon), bcd(now.tm_mday), bcd(now.tm_hour),
                  bcd(now.tm_min), bcd(now.tm_sec), 0, (now.tm_wday + 2) % 7 or 7])


class Connection:
    def __init__(self, sock, options, stop):
        self.sock = sock
        self.case = options.case
        self.options = options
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
        if self.case in ("slot-dr", "slot-reset") and not self.accepts(cotp_parameters(request).get(0xC2, b"")):
            if self.case == "slot-dr":
                self.sock.sendall(disconnect_request(request))
            else:
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return
        confirm = bytearray(request)
        confirm[5] = 0xD0  # the request, turned into its confirm
        self.sock.sendall(bytes(confirm))
        while not self.stop.is_set():
            self.answer(self.frame())

    def accepts(self, called):
        """Whether the called TSAP of a connection request addresses this controller: with --tsap
        that TSAP, otherwise any connection type to the CPU at --rack and --slot."""
        if len(called) != 2:
            return False
        if self.options.tsap is not None:
            return int.from_bytes(called, "big") == self.options.tsap
        return called[1] == self.options.rack * 0x20 + self.options.slot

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
        if kind == 1 and parameters[:1] in (b"\x04", b"\x05") and self.case == "protected":
            return self.sock.sendall(data_frame(ack_header(sequence, b"", b"", error=0x8104)))
        if kind == 1 and parameters[:1] == b"\x04" and self.case == "password":
            return self.sock.sendall(data_frame(ack_header(sequence, b"", b"", error=0xD241)))
        if kind == 1 and parameters[:1] == b"\x04" and parameters[10:11] == b"\x84":
            items = [parameters[2 + 12 * k:14 + 12 * k] for k in range(parameters[1])]

            def refuse(area, db):
                if self.case == "access-denied" or (self.case == "optimized" and db >= 100):
                    return 0x03
                return 0x0A if self.case == "item-error" or area != 0x84 else None
            short = 1 if self.case == "short-item" else 0
            return self.sock.sendall(data_frame(block_read_reply(sequence, items, refuse, short)))
        if kind == 1 and parameters[:1] == b"\x04":
            count, area, address = struct.unpack(">H2xB3s", parameters[6:14])
            start = int.from_bytes(address, "big")
            if self.case == "trap-read":
                self.sock.sendall(b"\x03\x00\xff\xff\x02\xf0\x80" + bytes(TRAP_BYTES))
                return self.hold()
            if self.case == "access-denied":
                return self.sock.sendall(data_frame(read_reply(sequence, start, count, return_code=0x03)))
            if self.case == "item-error" or area != 0x1D:
                return self.sock.sendall(data_frame(read_reply(sequence, start, count, return_code=0x0A)))
            length = {"oversized-4000": 4000, "oversized-65535": 65535}.get(self.case)
            reply = data_frame(read_reply(sequence, start, count, length=length))
            if self.case == "trap-disconnect":
                reply += bytes(TRAP_BYTES)
            return self.sock.sendall(reply)
        if kind == 7 and parameters[5:6] == b"\x44":
            szl_id, index = struct.unpack(">HH", parameters[12:16])  # after the 8 parameter bytes and FF 09 00 04
            records = identity_list(szl_id, self.options) if index == 0 else None
            return self.sock.sendall(data_frame(szl_reply(sequence, parameters[7], szl_id, index, records)))
        if kind == 7:
            digits = bytes([0x9A, 0x1F, 0x00, 0x4A, 0x77, 0xAA, 0, 0]) if self.case == "bad-clock" \
                else clock_digits(time.localtime())
            return self.sock.sendall(data_frame(clock_reply(sequence, digits)))

    def drip(self):
        """One byte at a time, in fragments without the last-fragment flag."""
        while not self.stop.wait(DRIP_INTERVAL):
            self.sock.sendall(data_frame(b"\x00", last=False))


def serve_connection(sock, options, stop):
    with sock:
        try:
            Connection(sock, options, stop).serve()
        except (ConnectionError, OSError):
            pass


def firmware_version(text):
    """"4.4.0" as (4, 4, 0)."""
    parts = tuple(int(part) for part in text.split("."))
    if len(parts) != 3 or not all(0 <= part <= 255 for part in parts):
        raise argparse.ArgumentTypeError("a firmware version is three numbers from 0 to 255, e.g. 4.4.0")
    return parts


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=102)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--rack", type=int, default=0, choices=range(8))
    parser.add_argument("--slot", type=int, default=2, choices=range(32))
    parser.add_argument("--tsap", type=lambda text: int(text, 16), help="the called TSAP in hex, e.g. 0200")
    parser.add_argument("--order-code", default="6ES7 214-1AG40-0XB0")
    parser.add_argument("--firmware", default="4.4.0", type=firmware_version, help="V1.V2.V3, e.g. 4.4.0")
    parser.add_argument("--module-type", default="CPU 1214C DC/DC/DC")
    parser.add_argument("--serial", default="S V-L9AL48652020")
    parser.add_argument("--as-name", default="S71200/ET200MP station_1")
    parser.add_argument("--module-name", default="PLC_1")
    parser.add_argument("--copyright", default="Original Siemens Equipment")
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
        threading.Thread(target=serve_connection, args=(sock, options, stop), daemon=True).start()
    stop.set()
    listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
