// A scripted rendezvous server on tweetnacl, independent of libsodium, for the key-exchange tests.
// Listens on 127.0.0.1, prints "PORT BASE64-SIGNING-PUBLIC-KEY" and serves one connection:
// sends its signed box key as a KeyExchangeKeys envelope, opens the client's answer, then opens
// each sealed frame (counters from 1) and echoes its plaintext sealed under its own counter.
//   node rendezvous_server.js MODE
// MODE: ok, bad-signature, two-entries, long-content (33 bytes signed), silence, other-arm,
// second-offer (two offers before the answer).
// Proxy modes answer each sealed TcpProxyRequest and keep serving connections:
//   node rendezvous_server.js proxy HTTP-PORT [ws]   performs it against 127.0.0.1:HTTP-PORT
//   node rendezvous_server.js proxy-error TEXT [ws]  a TcpProxyResponse carrying the error TEXT
//   proxy-other-first HTTP-PORT [ws]                 a NatProbeReply, then the response
//   proxy-close, proxy-garbage (a frame that is no envelope), proxy-silent
// Each request is printed as a JSON line: method, url, headers ([name, value] pairs), body.
// With "ws" it is a WebSocket server (npm ws) without key exchange: one envelope per binary message.
// The NAT mode listens on P and P - 1 (printing P), without key exchange, and answers each plain
// NatProbeRequest with a NatProbeReply carrying the source port it saw:
//   node rendezvous_server.js nat [OPTION,...]
// OPTION: shift=N (P - 1 answers the port + N), zero-second (P - 1 answers port 0),
// close-first (P closes without answer), other-first (P answers a TcpProxyResponse instead),
// list=SERIAL:A|B (a ServerListUpdate with the reply; "list=9:" is an empty list), host=ADDRESS
// (where to listen instead of 127.0.0.1).
// Each request is printed as {"listener": port, "source_port": ..., "serial": ...}.
'use strict';
const crypto = require('crypto');
const net = require('net');
const http = require('http');
const nacl = require('tweetnacl');

const mode = process.argv[2] || 'ok';
const proxyMode = mode.startsWith('proxy');
const proxyArgument = process.argv[3] || '';
const overWebSocket = process.argv[4] === 'ws';
const signing = nacl.sign.keyPair();
const box = nacl.box.keyPair();
// The box key as node:crypto's X25519 key: tweetnacl's scalar multiplication takes some 1.6 ms,
// which would dwarf what the benchmarks through this server measure.
const b64url = (bytes) => Buffer.from(bytes).toString('base64url');
const boxPrivate = crypto.createPrivateKey({ key: { kty: 'OKP', crv: 'X25519', d: b64url(box.secretKey),
                                                     x: b64url(box.publicKey) }, format: 'jwk' });
const SIGMA = new Uint8Array(Buffer.from('expand 32-byte k'));

// nacl.box.open with the shared key from node:crypto: X25519, then HSalsa20 as box does.
function boxOpen(sealed, peerPublic) {
    const peer = crypto.createPublicKey({ key: { kty: 'OKP', crv: 'X25519', x: b64url(peerPublic) }, format: 'jwk' });
    const shared = new Uint8Array(crypto.diffieHellman({ privateKey: boxPrivate, publicKey: peer }));
    const key = new Uint8Array(32);
    nacl.lowlevel.crypto_core_hsalsa20(key, new Uint8Array(16), shared, SIGMA);
    return nacl.box.open.after(sealed, new Uint8Array(24), key);
}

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

// Signed once: tweetnacl takes some 14 ms a signature, which would dwarf what the benchmarks
// through this server measure.
const theOffer = offer();

// Protocol-buffer pieces: a length-delimited field, a varint field, and a reader of one level.
function lengthField(number, bytes) {
    return Buffer.concat([Buffer.from([...varint(number * 8 + 2), ...varint(bytes.length)]), Buffer.from(bytes)]);
}

function varintField(number, value) {
    return Buffer.from([...varint(number * 8), ...varint(value)]);
}

function readFields(bytes) {
    const fields = [];
    let at = 0;
    while (at < bytes.length) {
        let key;
        [key, at] = readVarint(bytes, at);
        const wire = key % 8;
        const number = Math.floor(key / 8);
        if (wire === 0) {
            let value;
            [value, at] = readVarint(bytes, at);
            fields.push([number, value]);
        } else if (wire === 2) {
            let n;
            [n, at] = readVarint(bytes, at);
            fields.push([number, bytes.subarray(at, at + n)]);
            at += n;
        } else {
            throw new Error('wire type ' + wire);
        }
    }
    return fields;
}

function parseProxyRequest(envelope) {
    const arm = readFields(envelope).find(([number]) => number === 27);
    if (!arm) {
        return null;
    }
    const request = { method: '', url: '', headers: [], body: Buffer.alloc(0) };
    for (const [number, value] of readFields(arm[1])) {
        if (number === 1) request.method = Buffer.from(value).toString();
        if (number === 2) request.url = Buffer.from(value).toString();
        if (number === 4) request.body = Buffer.from(value);
        if (number === 3) {
            const entry = readFields(value);
            const text = (n) => Buffer.from((entry.find(([k]) => k === n) || [0, []])[1]).toString();
            request.headers.push([text(1), text(2)]);
        }
    }
    return request;
}

function proxyResponse(status, headers, body, error) {
    const inner = Buffer.concat([
        varintField(1, status),
        ...headers.map(([name, value]) => lengthField(2, Buffer.concat([lengthField(1, Buffer.from(name)),
                                                                        lengthField(2, Buffer.from(value))]))),
        lengthField(3, body),
        lengthField(4, Buffer.from(error)),
    ]);
    return lengthField(28, inner);
}

// The answers to one request, in order; empty for none. `close` ends the connection.
function answerProxy(plain, send, close) {
    const request = parseProxyRequest(plain);
    if (request === null) {
        console.error('rendezvous_server: not a TcpProxyRequest');
        close();
        return;
    }
    process.stdout.write(JSON.stringify({ method: request.method, url: request.url, headers: request.headers,
                                          body: request.body.toString() }) + '\n');
    if (mode === 'proxy-close') {
        close();
        return;
    }
    if (mode === 'proxy-silent') {
        return;
    }
    if (mode === 'proxy-garbage') {
        send(Buffer.from([0xff, 0xff, 0xff]));
        return;
    }
    if (mode === 'proxy-error') {
        send(proxyResponse(500, [], Buffer.from('ignored'), proxyArgument));
        return;
    }
    if (mode === 'proxy-other-first') {
        send(lengthField(21, varintField(1, 4242)));
    }
    const headers = {};
    for (const [name, value] of request.headers) {
        headers[name] = value;
    }
    // A fresh connection per request, as a client without keep-alive makes: a kept one meets the
    // delayed ACKs of the HTTP server's two writes (head, then body).
    const upstream = http.request({ host: '127.0.0.1', port: Number(proxyArgument), method: request.method, agent: false,
                                    path: request.url, headers }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
            const pairs = Object.entries(res.headers).map(([k, v]) => [k, String(v)]);
            send(proxyResponse(res.statusCode, pairs, Buffer.concat(chunks), ''));
        });
    });
    upstream.on('error', (e) => send(proxyResponse(0, [], Buffer.alloc(0), e.message)));
    upstream.end(request.body);
}

function serveWebSocket() {
    const { WebSocketServer } = require('ws');
    const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 }, () => {
        process.stdout.write(wss.address().port + ' ' + Buffer.from(signing.publicKey).toString('base64') + '\n');
    });
    wss.on('connection', (ws) => {
        ws.on('message', (data) => answerProxy(new Uint8Array(data), (bytes) => ws.send(bytes), () => ws.terminate()));
        ws.on('error', () => {});
    });
}

function natOptions() {
    const options = {};
    for (const entry of proxyArgument.split(',')) {
        const at = entry.indexOf('=');
        if (at < 0) {
            options[entry] = true;
        } else {
            options[entry.slice(0, at)] = entry.slice(at + 1);
        }
    }
    return options;
}

function serverList(text) {
    const at = text.indexOf(':');
    const serial = text.slice(0, at);
    const entries = text.slice(at + 1);
    const servers = entries === '' ? [] : entries.split('|');
    return Buffer.concat([varintField(1, Number(serial)), ...servers.map((s) => lengthField(2, Buffer.from(s)))]);
}

function serveNat() {
    const options = natOptions();
    const answer = (socket, listener, first) => (payload) => {
        const arm = readFields(payload).find(([number]) => number === 20);
        if (!arm) {
            console.error('rendezvous_server: not a NatProbeRequest');
            socket.destroy();
            return;
        }
        const serialField = readFields(arm[1]).find(([number]) => number === 1);
        process.stdout.write(JSON.stringify({ listener, source_port: socket.remotePort,
                                              serial: serialField ? serialField[1] : 0 }) + '\n');
        if (first && options['close-first']) {
            socket.destroy();
            return;
        }
        if (first && options['other-first']) {
            socket.write(frame(lengthField(28, varintField(1, 200))));
            return;
        }
        let port = socket.remotePort;
        if (!first && options['shift']) {
            port += Number(options['shift']);
        }
        if (!first && options['zero-second']) {
            port = 0;
        }
        const reply = [varintField(1, port)];
        if (options['list'] !== undefined) {
            reply.push(lengthField(2, serverList(options['list'])));
        }
        socket.write(frame(lengthField(21, Buffer.concat(reply))));
    };
    const listen = (port, first, done) => {
        const listener = net.createServer((socket) => {
            socket.on('error', () => {});
            readFrames(socket, answer(socket, listener.address().port, first));
        });
        listener.on('error', () => done(null));
        listener.listen(port, options['host'] || '127.0.0.1', () => done(listener));
    };
    // P from the system, then P - 1, which may be taken: then another P.
    const attempt = () => listen(0, true, (primary) => {
        const p = primary.address().port;
        listen(p - 1, false, (secondary) => {
            if (secondary === null) {
                primary.close();
                attempt();
                return;
            }
            process.stdout.write(p + ' ' + Buffer.from(signing.publicKey).toString('base64') + '\n');
        });
    });
    attempt();
}

// Calls onFrame with each frame's payload.
function readFrames(socket, onFrame) {
    let pending = Buffer.alloc(0);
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
}

const server = net.createServer((socket) => {
    if (!proxyMode) {
        server.close();
    }
    let session = null;
    let receiveCounter = 0;
    let sendCounter = 0;
    if (mode !== 'silence') {
        socket.write(frame(theOffer));
        if (mode === 'second-offer') {
            socket.write(frame(theOffer));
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
            session = boxOpen(entries[1], entries[0]);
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
        const sealed = (bytes) => {
            sendCounter += 1;
            socket.write(frame(nacl.secretbox(bytes, nonce(sendCounter), session)));
        };
        if (proxyMode) {
            answerProxy(plain, sealed,
                        () => socket.destroy());
            return;
        }
        sealed(plain);
    };
    readFrames(socket, onFrame);
    socket.on('error', () => {});
});

if (mode === 'nat') {
    serveNat();
} else if (overWebSocket) {
    serveWebSocket();
} else {
    server.listen(0, '127.0.0.1', () => {
        process.stdout.write(server.address().port + ' ' + Buffer.from(signing.publicKey).toString('base64') + '\n');
    });
}
