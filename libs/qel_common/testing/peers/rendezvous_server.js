// A scripted rendezvous server on tweetnacl, independent of libsodium, for the key-exchange tests.
// Listens on 127.0.0.1, prints "PORT BASE64-SIGNING-PUBLIC-KEY" and serves one connection:
// sends its signed box key as a KeyExchangeKeys envelope, opens the client's answer, then opens
// each sealed frame (counters from 1) and echoes its plaintext sealed under its own counter.
//   node rendezvous_server.js MODE
// MODE: ok, bad-signature, two-entries, long-content (33 bytes signed), silence, other-arm,
// second-offer (two offers before the answer).
'use strict';
const net = require('net');
const nacl = require('tweetnacl');

const mode = process.argv[2] || 'ok';
const signing = nacl.sign.keyPair();
const box = nacl.box.keyPair();

function varint(n) {
    const out = [];
    while (n >= 0x80) {
        out.push((n % 0x80) | 0x80);
        n = Math.floor(n / 0x80);
    }
    out.push(n);
    return out;
}

function frame(payload) {
    const n = payload.length;
    let header;
    if (n <= 0x3f) {
        header = [n * 4];
    } else if (n <= 0x3fff) {
        const h = n * 4 + 1;
        header = [h & 0xff, h >>> 8];
    } else if (n <= 0x3fffff) {
        const h = n * 4 + 2;
        header = [h & 0xff, (h >>> 8) & 0xff, h >>> 16];
    } else {
        const h = n * 4 + 3;
        header = [h % 256, Math.floor(h / 256) % 256, Math.floor(h / 65536) % 256, Math.floor(h / 16777216)];
    }
    return Buffer.concat([Buffer.from(header), Buffer.from(payload)]);
}

// Arm 25 (KeyExchangeKeys): key bytes ca 01, then field 1 once per entry.
function keyExchange(entries) {
    const inner = Buffer.concat(entries.map((e) => Buffer.concat([Buffer.from([0x0a, ...varint(e.length)]), Buffer.from(e)])));
    return Buffer.concat([Buffer.from([0xca, 0x01, ...varint(inner.length)]), inner]);
}

function readVarint(bytes, at) {
    let value = 0;
    let scale = 1;
    for (;;) {
        const b = bytes[at++];
        value += (b & 0x7f) * scale;
        scale *= 128;
        if ((b & 0x80) === 0) {
            return [value, at];
        }
    }
}

function parseKeyExchange(bytes) {
    if (bytes[0] !== 0xca || bytes[1] !== 0x01) {
        return null;
    }
    let [length, at] = readVarint(bytes, 2);
    const end = at + length;
    const entries = [];
    while (at < end) {
        if (bytes[at] !== 0x0a) {
            return null;
        }
        let n;
        [n, at] = readVarint(bytes, at + 1);
        entries.push(bytes.subarray(at, at + n));
        at += n;
    }
    return entries;
}

function nonce(counter) {
    const n = new Uint8Array(24);
    let c = counter;
    for (let i = 0; i < 8; ++i) {
        n[i] = c % 256;
        c = Math.floor(c / 256);
    }
    return n;
}

function offer() {
    if (mode === 'bad-signature') {
        return keyExchange([nacl.sign(box.publicKey, nacl.sign.keyPair().secretKey)]);
    }
    if (mode === 'two-entries') {
        const signed = nacl.sign(box.publicKey, signing.secretKey);
        return keyExchange([signed, signed]);
    }
    if (mode === 'long-content') {
        return keyExchange([nacl.sign(Buffer.concat([Buffer.from(box.publicKey), Buffer.from([0])]), signing.secretKey)]);
    }
    if (mode === 'other-arm') {
        return Buffer.from([0xaa, 0x01, 0x02, 0x08, 0x05]);
    }
    return keyExchange([nacl.sign(box.publicKey, signing.secretKey)]);
}

const server = net.createServer((socket) => {
    server.close();
    let pending = Buffer.alloc(0);
    let session = null;
    let receiveCounter = 0;
    let sendCounter = 0;
    if (mode !== 'silence') {
        socket.write(frame(offer()));
        if (mode === 'second-offer') {
            socket.write(frame(offer()));
        }
    }
    const onFrame = (payload) => {
        if (session === null) {
            const entries = parseKeyExchange(payload);
            if (entries === null || entries.length !== 2 || entries[0].length !== 32 || entries[1].length !== 48) {
                console.error('rendezvous_server: bad answer');
                socket.destroy();
                return;
            }
            session = nacl.box.open(entries[1], new Uint8Array(24), entries[0], box.secretKey);
            if (session === null || session.length !== 32) {
                console.error('rendezvous_server: sealed key does not open');
                socket.destroy();
            }
            return;
        }
        receiveCounter += 1;
        const plain = nacl.secretbox.open(payload, nonce(receiveCounter), session);
        if (plain === null) {
            console.error('rendezvous_server: frame ' + receiveCounter + ' does not open');
            socket.destroy();
            return;
        }
        sendCounter += 1;
        socket.write(frame(nacl.secretbox(plain, nonce(sendCounter), session)));
    };
    socket.on('data', (chunk) => {
        pending = Buffer.concat([pending, chunk]);
        for (;;) {
            if (pending.length === 0) {
                return;
            }
            const headerLength = (pending[0] & 3) + 1;
            if (pending.length < headerLength) {
                return;
            }
            let h = 0;
            for (let i = headerLength - 1; i >= 0; --i) {
                h = h * 256 + pending[i];
            }
            const n = Math.floor(h / 4);
            if (pending.length < headerLength + n) {
                return;
            }
            const payload = new Uint8Array(pending.subarray(headerLength, headerLength + n));
            pending = pending.subarray(headerLength + n);
            onFrame(payload);
        }
    });
    socket.on('error', () => {});
});

server.listen(0, '127.0.0.1', () => {
    process.stdout.write(server.address().port + ' ' + Buffer.from(signing.publicKey).toString('base64') + '\n');
});
