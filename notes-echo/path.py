import numpy as np, wave, sys
def rd(p):
    w=wave.open(p); n=w.getnframes(); d=np.frombuffer(w.readframes(n),dtype=np.int16).astype(np.float64)/32768
    ch=w.getnchannels(); return d.reshape(-1,ch).mean(axis=1), w.getframerate()
mic,r=rd('/tmp/keep/call.mic.wav'); sysd,_=rd('/tmp/keep/call.system.wav')
# coarse delay over whole
win=r  # 1 s windows
res=[]
for t0 in range(0, len(mic)-win-r, win//2):
    m=mic[t0:t0+win]; 
    if np.sum(m*m)<1e-6: continue
    best=None
    # search delays 0..200 ms via FFT xcorr
    s=sysd[max(0,t0-int(0.2*r)):t0+win]
    pad=len(s)
    M=np.fft.rfft(m, 2*pad); S=np.fft.rfft(s,2*pad)
    xc=np.fft.irfft(M*np.conj(S))  # xc[k] = sum m[n] s[n-k]? shift conventions
    # lag L where m[n] ~ s_full[n - L] ; s starts at t0-0.2r so m index n corresponds s index n+0.2r
    off=int(0.2*r)
    cand=[]
    for L in range(0,int(0.2*r)):
        # sum m[n]*s[n+off-L]
        k=(L-off)%(2*pad)
        cand.append(xc[k])
    cand=np.array(cand); e=np.sum(s*s)
    L=int(np.argmax(cand)); 
    if 0<L<len(cand)-1:
        a,b,c=cand[L-1],cand[L],cand[L+1]; frac=0.5*(a-c)/(a-2*b+c)
    else: frac=0
    res.append((t0/r, L+frac, b/np.sqrt(np.sum(m*m)*e+1e-12)))
for t,L,c in res: print("%.1f %.2f %.2f"%(t,L,c))
