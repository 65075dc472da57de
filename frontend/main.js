let greetInputEl;
let greetMsgEl;

async function greet() {
  const {invoke} = window.__VANDRELITH__.core;
  greetMsgEl.textContent = await invoke('greet', {name: greetInputEl.value});
}

window.addEventListener('DOMContentLoaded', () => {
  greetInputEl = document.querySelector('#greet-input');
  greetMsgEl = document.querySelector('#greet-msg');
  document.querySelector('#greet-form').addEventListener('submit', (e) => {
    e.preventDefault();
    // A call that fails leaves the answer as it was.
    greet().catch(() => {});
  });
});
