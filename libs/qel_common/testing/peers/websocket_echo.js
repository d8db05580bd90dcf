// WebSocket echo server on npm ws: every message comes back as it came.
// Usage: node websocket_echo.js [CERT KEY]   (wss with the certificate when given)
// Prints "port N" once it listens on 127.0.0.1.
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const [cert, key] = process.argv.slice(2);
const server = cert ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }) : http.createServer();
const wss = new WebSocketServer({ server, perMessageDeflate: false, maxPayload: 0 });
wss.on('connection', (socket) => {
  socket.on('message', (data, isBinary) => socket.send(data, { binary: isBinary }));
});
server.listen(0, '127.0.0.1', () => console.log(`port ${server.address().port}`));
