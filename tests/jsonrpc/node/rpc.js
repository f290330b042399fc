// The connection of the sample scripts: a jayson HTTP client on the service of OV_PORT, logged in with
// OV_TOKEN, and call(method, params) answering the whole JSON-RPC response (transport failures reject).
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

// Runs the script's calls and prints what they collected as one JSON object.
function run(calls) {
  calls()
    .then((out) => process.stdout.write(JSON.stringify(out)))
    .catch((error) => {
      process.stderr.write(String(error && error.stack || error));
      process.exit(1);
    });
}

module.exports = { call, run };
