// Calls a sample of the task, list and document methods of a running service through jayson, a JSON-RPC
// 2.0 client library that knows nothing of the service. Prints one JSON object with what each call answered.
//   OV_PORT, OV_TOKEN, OV_PROJECT, OV_TASK come from the test.
'use strict';
const { call, run } = require('./rpc');

async function main() {
  const project = process.env.OV_PROJECT;
  const task = process.env.OV_TASK;
  const out = {};
  out.priority = (await call('TaskSetPriority', [task, 1])).result;
  out.subject = (await call('TaskSetSubject', [task, 'Angebot%20%22neu%22'])).result;
  out.content = (await call('TaskGetContent', [task])).result;
  out.chart = (await call('TaskGetChartTotals', [{ project_nr: project }])).result;
  out.projects = (await call('SearchProjects', ['', '', '', true, false, 5])).result;
  out.tasks = (await call('SearchTasks', ['Angebot', '', false, 5])).result;
  out.recent = (await call('GetRecentClients', ['', 5])).result;
  out.locations = (await call('SearchLocation', ['', 0])).result;
  const added = (await call('DocumentAddFile', ['', project, '', '', 'hello.txt', '', 'aGVsbG8='])).result;
  out.added = JSON.parse(added);
  out.document = JSON.parse((await call('DocumentGetContent', [out.added.document_nr])).result);
  out.missingKey = (await call('TaskSetRead', [''])).error;
  return out;
}

run(main);
