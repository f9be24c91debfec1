import numpy as np, wave
def rd(p):
    w=wave.open(p); n=w.getnframes(); d=np.frombuffer(w.readframes(n),dtype=np.int16).astype(np.float64)/32768
    return d.reshape(-1,w.getnchannels()).mean(axis=1), w.getframerate()
mic,r=rd('/tmp/keep/call.mic.wav'); s,_=rd('/tmp/keep/call.system.wav')
out=[]
for t in np.arange(0,len(mic)/r-0.5,0.5):
    a=int(t*r); b=int((t+0.5)*r)
    ps=np.mean(s[a:b]**2); pm=np.mean(mic[a:b]**2)
    if ps<1e-6: out.append("%.1f:-"%t); continue
    out.append("%.1f:%.0f"%(t,10*np.log10(0.25*ps/(pm+1e-15))))
print(" ".join(out))
