#!/usr/bin/env python3
# The player's resident memory before and after hostile clients of its command socket, and how
# fast it answers "stop" while 1,000 silent connections are held open. Run from the project
# folder after a release build: python3 tests/ipc/measure_socket_memory.py
import os, socket, subprocess, time, tempfile, resource
SORVEL = os.path.abspath("build/release/sorvel")
resource.setrlimit(resource.RLIMIT_NOFILE, (4096, 4096))
root = tempfile.mkdtemp()
for d in ("run","cfg","cache","data","home"): os.makedirs(f"{root}/{d}", mode=0o700)
env = dict(os.environ, DISPLAY=":78", XDG_RUNTIME_DIR=f"{root}/run", XDG_CONFIG_HOME=f"{root}/cfg", XDG_CACHE_HOME=f"{root}/cache", XDG_DATA_HOME=f"{root}/data", HOME=f"{root}/home", SORVEL_AUDIO="null")
env.pop("WAYLAND_DISPLAY", None)
x = subprocess.Popen(["Xvfb", ":78", "-nolisten", "tcp"], stderr=subprocess.DEVNULL); time.sleep(1)
p = subprocess.Popen([SORVEL], env=env, stderr=subprocess.DEVNULL)
sock = f"{root}/run/sorvel/Sorvel.socket"
while not os.path.exists(sock): time.sleep(0.05)
time.sleep(2)
rss = lambda: int([l for l in open(f"/proc/{p.pid}/status") if l.startswith("VmRSS")][0].split()[1])
before = rss()
def conn():
    s = socket.socket(socket.AF_UNIX); s.connect(sock); return s
s = conn(); s.send(b"\x01\xf0\xff\xff\xff\x00\x00\x00\x00"); s.close()
s = conn(); s.send(os.urandom(65536)); s.close()
s = conn()
try:
    s.sendall(b"SVLT\x8c\x01" + b"x" * (10 << 20))
except OSError as e: print("10MB stream cut:", e)
s.close()
held = [conn() for _ in range(1000)]
t = time.time(); r = subprocess.run([SORVEL, "stop"], env=env); dt = time.time() - t
after = rss()
print(f"RSS before {before} KiB after {after} KiB; stop exit {r.returncode} in {dt*1000:.0f} ms")
for h in held: h.close()
subprocess.run([SORVEL, "quit"], env=env); p.wait(10); x.terminate()
