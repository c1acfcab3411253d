#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: small valid inputs of each parser, in corpus/<target>/.
Inputs that once made a target fail are kept there too; this script leaves them alone."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    for info, fmt in ((24, ">B"), (25, ">H"), (26, ">I"), (27, ">Q")):
        if n < 1 << (8 * struct.calcsize(fmt)):
            return bytes([major << 5 | info]) + struct.pack(fmt, n)
    raise ValueError(n)


def cbor(v):
    if v is None:
        return b"\xf6"
    if v is True:
        return b"\xf5"
    if v is False:
        return b"\xf4"
    if isinstance(v, int):
        return head(0, v) if v >= 0 else head(1, -1 - v)
    if isinstance(v, float):
        return b"\xfb" + struct.pack(">d", v)
    if isinstance(v, str):
        b = v.encode()
        return head(3, len(b)) + b
    if isinstance(v, bytes):
        return head(2, len(v)) + v
    if isinstance(v, list):
        return head(4, len(v)) + b"".join(cbor(x) for x in v)
    if isinstance(v, dict):
        return head(5, len(v)) + b"".join(cbor(k) + cbor(x) for k, x in v.items())
    raise TypeError(v)


STRING, FIXED, INTEGER, FLOAT, BOOLEAN, DATE, DATETIME = range(1, 8)


def packet(fields, rows):
    return {"fields": [[n, t, s] for n, t, s in fields], "rows": len(rows),
            "columns": [[r[i] for r in rows] for i in range(len(fields))]}


KEYS = [("CDFILCENTZUL", STRING, 4), ("CDFILIAL", STRING, 4), ("CDTIPOCARD", STRING, 10),
        ("CDSERVFILI", STRING, 5), ("CDCLIENTE", STRING, 21)]
DELTA = packet(KEYS + [("__ROWCHANGE", INTEGER, 0)],
               [["0001", "0002", "ALMOCO", "00001", "12345678901", 2],
                ["0001", "0002", "JANTAR", "00002", "11222333000181", 3]])
DELTA_WIDE = packet(KEYS + [("NRINSJURCLIE", STRING, 14), ("NMRAZSOCCLIE", STRING, 60),
                            ("IDTPIJURCLIE", FIXED, 1), ("__ROWCHANGE", INTEGER, 0)],
                    [["0001", "0002", "ALMOCO", "00001", "7", "12345678901", "José da Silva", "F", 2],
                     ["0001", "0003", "LANCHE", "00003", "8", None, None, None, 0]])
ALL_TYPES = packet([("NOME", STRING, 40), ("UF", FIXED, 2), ("CODIGO", INTEGER, 0), ("VALOR", FLOAT, 0),
                    ("ATIVO", BOOLEAN, 0), ("DATA", DATE, 0), ("MOMENTO", DATETIME, 0)],
                   [["Escola Ação", "SP", 42, 1.5, True, "2024-03-01", "2024-03-01T10:20:30.000Z"],
                    [None, None, None, None, None, None, None],
                    ["", "RJ", -7, -0.25, False, "1999-12-31", "1999-12-31T23:59:59.000Z"]])
EMPTY = packet([("CDFILIAL", STRING, 4)], [])
NO_FIELDS = packet([], [])

requests = {
    "auth": {"id": 1, "method": "rpc.auth", "params": ["token-de-teste"]},
    "read": {"id": 2, "method": "ZUL02400.rdmClienteServ.GetCliente",
             "params": ["0001", "0002", "ALMOCO", "00001"]},
    "write": {"id": "w-1", "method": "ZUL02400.rdmClienteServ.setClieServ", "params": [DELTA]},
    "auto": {"id": None, "method": "ZUL02400.rdmClienteServ.CadastroAuto",
             "params": ["0001", "0002", False, "_1_2_", "12345678901"], "jsonrpc": "2.0"},
    "values": {"id": -3, "method": "x", "params": [None, True, 2.5, -9, "", ALL_TYPES]},
}
replies = {
    "packet": {"id": 2, "result": {"packet": ALL_TYPES, "refs": {}}},
    "refs": {"id": 3, "result": {"refs": {3: "_1_"}}},
    "error": {"id": "w-1", "error": {"code": -32000, "message": "Alterações não gravadas."}},
}


def frame(body):
    return struct.pack(">I", len(body)) + body


def text(s):
    return s.encode()


corpus = {
    "fuzz_frame": {
        "request": frame(cbor(requests["read"])),
        "two-frames": frame(cbor(requests["auth"])) + frame(cbor(requests["write"])),
        "reply-partial": frame(cbor(replies["packet"]))[:-3],
        "nested": frame(bytes.fromhex("9f82a16161c11a00000001d818f97e00ff")),
        "chunked-text": frame(bytes.fromhex("7f62616262636400ff")),
    },
    "fuzz_message": {**{"request-" + k: cbor(v) for k, v in requests.items()},
                     **{"reply-" + k: cbor(v) for k, v in replies.items()}},
    "fuzz_datapacket": {"all-types": cbor(ALL_TYPES), "empty": cbor(EMPTY), "no-fields": cbor(NO_FIELDS),
                        "delta": cbor(DELTA)},
    "fuzz_clieserv_delta": {"insert-delete": cbor(DELTA), "wide": cbor(DELTA_WIDE),
                            "no-rows": cbor(packet(KEYS + [("__ROWCHANGE", INTEGER, 0)], []))},
    "fuzz_filterexpression": {
        "compare": text("NOME = 'Escola'\nEscola\nCreche"),
        "like": text("NOME LIKE 'Es%' AND CODIGO > 1\nEscola Ação\nestadual\n"),
        "null": text("(ATIVO = 'T' OR DATA IS NULL) AND NOT VALOR <= 2.5\na\nb"),
        "quotes": text("nome not like 'O''%' or CDCLIENTE IS NOT NULL\nO'Neil"),
        "brackets": text("[NOME] <> 'x' AND DATA >= '2024-01-02'\nx\ny"),
    },
    "fuzz_editmask": {
        "cpf": text("000.000.000-00;0;_\n12345678901"),
        "cnpj": text("00.000.000/0000-00;0;_\n11222333000181"),
        "stored": text("00/00/0000;1;_\n01/02/2024"),
        "case": text("<ll<>ll>LL;0; \nABcdef"),
        "escaped": text("\\A\\;00!;0;*\n12"),
        "plain": text("99-99\n12-34"),
    },
    "fuzz_sqlparams": {
        "select": text("SELECT * FROM CLIESERV WHERE CDFILIAL = :CDFILIAL AND CDCLIENTE = :cdcliente"),
        "quoted": text("SELECT ':NAO', \":nao\" FROM T WHERE A = :A -- :comentario\n AND B = 'x''y' || :b"),
        "block": text("/* :nao */ UPDATE T SET A = :A, B = :A WHERE C::INTEGER = :C_1"),
    },
}

for target, inputs in corpus.items():
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in inputs.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
