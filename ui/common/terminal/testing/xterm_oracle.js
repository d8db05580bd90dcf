// Replays recorded terminal streams through @xterm/headless and prints, per file, what the
// differential test compares: the mouse and bracketed-paste modes, the OSC strings of the codes
// we hand to our handler, the CSI J calls whose first parameter is 3, and the screen's lines.
// Usage: node xterm_oracle.js COLUMNS ROWS FILE...
'use strict';

let Terminal;
try {
    ({ Terminal } = require('@xterm/headless'));
} catch (e) {
    process.stderr.write('@xterm/headless is missing: run scripts/install-deps\n');
    process.exit(3);
}
const fs = require('fs');

const OSC_CODES = [4, 7, 8, 9, 10, 11, 12, 52, 104, 110, 111, 112, 133, 777, 1337];

function replay(file, columns, rows) {
    const terminal = new Terminal({ cols: columns, rows, scrollback: 10000, allowProposedApi: true });
    const result = { oscs: [], erase3: 0 };
    for (const code of OSC_CODES) {
        terminal.parser.registerOscHandler(code, (data) => {
            result.oscs.push(code + ';' + data);
            return false;
        });
    }
    terminal.parser.registerCsiHandler({ final: 'J' }, (params) => {
        if (params.length > 0 && params[0] === 3) {
            result.erase3 += 1;
        }
        return false;
    });
    return new Promise((resolve) => {
        terminal.write(fs.readFileSync(file), () => {
            const buffer = terminal.buffer.active;
            result.mouse = terminal.modes.mouseTrackingMode;
            result.bracketedPaste = terminal.modes.bracketedPasteMode;
            result.alternate = buffer.type === 'alternate';
            result.screen = [];
            for (let r = 0; r < rows; ++r) {
                const line = buffer.getLine(buffer.baseY + r);
                result.screen.push(line ? line.translateToString(true) : '');
            }
            result.cursor = [buffer.cursorY, buffer.cursorX];
            resolve(result);
        });
    });
}

(async () => {
    const [columns, rows, ...files] = process.argv.slice(2);
    const out = {};
    for (const file of files) {
        out[file] = await replay(file, Number(columns), Number(rows));
    }
    process.stdout.write(JSON.stringify(out));
})();
