// The updater plugin's page functions, as the member "updater" of the page API object.
// check() answers null or an update: its metadata, and download, install and downloadAndInstall on it. A download
// reports its progress to onEvent({event: 'Started', data: {contentLength}}), ({event: 'Progress', data:
// {chunkLength}}) and ({event: 'Finished'}), from the event "updater://download" that carries the update's rid.
(() => {
  'use strict';
  const api = globalThis.__VANDRELITH__;
  if (!api) return;
  const commands = api.core.commands(COMMANDS('updater'));
  const EVENT = 'updater://download';
  const NAMES = {started: 'Started', progress: 'Progress', finished: 'Finished'};

  // Runs a download step with the update's progress events handed to onEvent while it runs.
  async function withProgress(rid, onEvent, step) {
    if (typeof onEvent !== 'function') return step();
    const stop = await api.event.listen(EVENT, ({payload}) => {
      if (!payload || payload.rid !== rid || !NAMES[payload.event]) return;
      const data = {};
      if (payload.event === 'started') data.contentLength = payload.contentLength;
      if (payload.event === 'progress') data.chunkLength = payload.chunkLength;
      onEvent(payload.event === 'finished' ? {event: NAMES.finished} : {event: NAMES[payload.event], data});
    });
    try {
      return await step();
    } finally {
      await stop();
    }
  }

  class Update {
    constructor(metadata) {
      this.rid = metadata.rid;
      this.currentVersion = metadata.currentVersion;
      this.version = metadata.version;
      this.date = metadata.date;
      this.body = metadata.body;
    }
    download(onEvent) { return withProgress(this.rid, onEvent, () => commands.download(this.rid)); }
    install() { return commands.install(this.rid); }
    downloadAndInstall(onEvent) { return withProgress(this.rid, onEvent, () => commands.downloadAndInstall(this.rid)); }
  }

  const updater = {
    check: (options) => commands.check(options).then((found) => (found == null ? null : new Update(found))),
    Update,
  };
  Object.defineProperty(api, 'updater', {value: updater, writable: false, enumerable: false, configurable: false});
})();
