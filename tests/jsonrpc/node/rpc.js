// The connection of the sample scripts: a jayson HTTP client on the service of OV_PORT, logged in with
// OV_TOKEN; call(method, params) answers the whole JSON-RPC response (transport failures reject), result(method,
// params) only its result and rejects, naming the method and the service's error, when the answer is an error.
'use strict';
const jayson = require('jayson');

const client = jayson.client.http({
  host: '127.0.0.1',
  port: Number(process.env.OV_PORT),
  path: '/api/jsonrpc',
  headers: { Authentication: 'bearer ' + process.env.OV_TOKEN },
});

function call(method, params) {
  return new Promise((resolve, reject) => {
    client.request(method, params, (transportError, response) => {
      if (transportError) reject(transportError);
      else resolve(response);
    });
  });
}

// An error answer of the service: reported by its own text, without a stack.
class CallRefused extends Error {}

async function result(method, params) {
  const response = await call(method, params);
  if (response.error) {
    const { code, message } = response.error;
    throw new CallRefused(`${method} answered the error ${code}: ${message}`);
  }
  return response.result;
}

// Runs the script's calls and prints what they collected as one JSON object.
function run(calls) {
  calls()
    .then((out) => process.stdout.write(JSON.stringify(out)))
    .catch((error) => {
      process.stderr.write(error instanceof CallRefused ? error.message + '\n' : String(error && error.stack || error));
      process.exit(1);
    });
}

module.exports = { call, result, run };
