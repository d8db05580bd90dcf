// Prints zxcvbn's score (0-4) of each password read from stdin, one per line.
const zxcvbn = require('zxcvbn');
const input = require('fs').readFileSync(0, 'utf8');
for (const password of input.split('\n').slice(0, -1)) {
    console.log(zxcvbn(password).score);
}
