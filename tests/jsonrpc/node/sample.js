// Calls a sample of the task, list and document methods of a running service through jayson, a JSON-RPC
// 2.0 client library that knows nothing of the service. Prints one JSON object with what each call answered;
// an error answer where a result was expected ends the script with that error.
//   OV_PORT, OV_TOKEN, OV_PROJECT, OV_TASK come from the test.
'use strict';
const { call, result, run } = require('./rpc');

async function main() {
  const project = process.env.OV_PROJECT;
  const task = process.env.OV_TASK;
  const out = {};
  out.priority = await result('TaskSetPriority', [task, 1]);
  out.subject = await result('TaskSetSubject', [task, 'Angebot%20%22neu%22']);
  out.content = await result('TaskGetContent', [task]);
  out.chart = await result('TaskGetChartTotals', [{ project_nr: project }]);
  out.projects = await result('SearchProjects', ['', '', '', true, false, 5]);
  out.tasks = await result('SearchTasks', ['Angebot', '', false, 5]);
  out.recent = await result('GetRecentClients', ['', 5]);
  out.locations = await result('SearchLocation', ['', 0]);
  const added = await result('DocumentAddFile', ['', project, '', '', 'hello.txt', '', 'aGVsbG8=']);
  out.added = JSON.parse(added);
  out.document = JSON.parse(await result('DocumentGetContent', [out.added.document_nr]));
  out.missingKey = (await call('TaskSetRead', [''])).error;
  return out;
}

run(main);
