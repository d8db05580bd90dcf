// WebSocket echo server on npm ws: every message comes back as it came.
// Usage: node websocket_echo.js [--hold | --delay MS] [CERT KEY]   (wss with the certificate when
// given; the upgrade answer held MS milliseconds, or with --hold until the process gets SIGUSR2,
// after which every upgrade is answered at once). Prints "port N" once it listens on 127.0.0.1.
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const args = process.argv.slice(2);
const hold = args[0] === '--hold';
if (hold) args.shift();
const delay = args[0] === '--delay' ? Number(args.splice(0, 2)[1]) : 0;
const [cert, key] = args;
const server = cert ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }) : http.createServer();
// SIGUSR1 is node's inspector signal; SIGUSR2 is free.
const held = [];
let released = !hold;
process.on('SIGUSR2', () => {
  released = true;
  held.splice(0).forEach((done) => done(true));
});
const verifyClient = (info, done) => (released ? setTimeout(() => done(true), delay) : held.push(done));
const wss = new WebSocketServer({ server, perMessageDeflate: false, maxPayload: 0, verifyClient });
wss.on('connection', (socket) => {
  socket.on('message', (data, isBinary) => socket.send(data, { binary: isBinary }));
});
server.listen(0, '127.0.0.1', () => console.log(`port ${server.address().port}`));
