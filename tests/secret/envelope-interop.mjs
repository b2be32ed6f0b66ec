// An independent implementation of the secret envelope on Node's built-in
// crypto, used by the tests to check that both sides read each other.
//   node envelope-interop.mjs seal <password> <plain file> <envelope file>
//   node envelope-interop.mjs open <password> <envelope file> <plain file>
import { createCipheriv, createDecipheriv, createHash, pbkdf2Sync, randomBytes, randomUUID }
    from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const prefix = 'QuillmarSecretContent:v1:';
const iterations = 120000;

function deriveKey(password, metadata) {
    return pbkdf2Sync(Buffer.from(password, 'utf8'), Buffer.from(metadata.encryptionSalt, 'base64'),
                      iterations, 32, 'sha256');
}

function verifier(password, salt) {
    return createHash('sha256').update(Buffer.concat([Buffer.from(salt, 'base64'),
                                                      Buffer.from(password, 'utf8')]))
        .digest('base64');
}

function seal(password, plain) {
    const now = Date.now() / 1000 - 978307200;
    const passwordSalt = randomBytes(16).toString('base64');
    const metadata = {
        id: randomUUID().toUpperCase(), isSecret: true, passwordSalt,
        passwordVerifier: verifier(password, passwordSalt),
        encryptionSalt: randomBytes(16).toString('base64'), encryptionVersion: 1,
        storesPasswordInKeychain: false, createdAt: now, updatedAt: now,
    };
    const nonce = randomBytes(12);
    const cipher = createCipheriv('aes-256-gcm', deriveKey(password, metadata), nonce);
    const encrypted = Buffer.concat([cipher.update(plain), cipher.final()]);
    const box = Buffer.concat([nonce, encrypted, cipher.getAuthTag()]);
    const payload = JSON.stringify({ metadata, ciphertext: box.toString('base64') });
    return prefix + Buffer.from(payload, 'utf8').toString('base64');
}

function open(password, envelope) {
    if (!envelope.startsWith(prefix)) throw new Error('not an envelope');
    const payload = JSON.parse(Buffer.from(envelope.slice(prefix.length), 'base64').toString('utf8'));
    const { metadata } = payload;
    if (verifier(password, metadata.passwordSalt) !== metadata.passwordVerifier) {
        throw new Error('verifier does not match');
    }
    const box = Buffer.from(payload.ciphertext, 'base64');
    const decipher = createDecipheriv('aes-256-gcm', deriveKey(password, metadata),
                                      box.subarray(0, 12));
    decipher.setAuthTag(box.subarray(box.length - 16));
    return Buffer.concat([decipher.update(box.subarray(12, box.length - 16)), decipher.final()]);
}

const [command, password, input, output] = process.argv.slice(2);
if (command === 'seal') {
    writeFileSync(output, seal(password, readFileSync(input)), 'utf8');
} else if (command === 'open') {
    writeFileSync(output, open(password, readFileSync(input, 'utf8')));
} else {
    console.error('usage: envelope-interop.mjs seal|open <password> <input> <output>');
    process.exit(2);
}
